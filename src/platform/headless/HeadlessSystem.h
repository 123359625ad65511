// The headless counterparts of the system services an app uses once per run:
// the window (kept as what the screen shows), the search index (items kept
// in memory) and crash reporting (only noted as started).
#pragma once

#include <vector>

#include "platform/CrashReporting.h"
#include "platform/SearchIndex.h"
#include "platform/ui/Window.h"

namespace ulvo {

class HeadlessWindowFactory final : public WindowFactory {
  public:
    // A phone screen in points.
    explicit HeadlessWindowFactory(Rect screen = Rect{{0, 0}, {375, 667}}) : screen_(screen) {}
    std::shared_ptr<Window> makeWindow(Rect bounds) override {
        return std::make_shared<Window>(bounds);
    }
    Rect mainScreenBounds() const override { return screen_; }

  private:
    Rect screen_;
};

class HeadlessSearchIndex final : public SearchIndex {
  public:
    void indexSearchableItems(const std::vector<SearchableItem>& items,
                              Completion completion) override {
        for (const auto& item : items) {
            std::erase_if(items_, [&](const SearchableItem& known) {
                return known.uniqueIdentifier == item.uniqueIdentifier;
            });
            items_.push_back(item);
        }
        if (completion) completion(Status());
    }
    const std::vector<SearchableItem>& items() const { return items_; }

  private:
    std::vector<SearchableItem> items_;
};

class HeadlessCrashReporting final : public CrashReporting {
  public:
    void start(const std::vector<std::string>& kits) override {
        started_ = true;
        kits_ = kits;
    }
    bool isStarted() const override { return started_; }
    const std::vector<std::string>& kits() const { return kits_; }

  private:
    bool started_ = false;
    std::vector<std::string> kits_;
};

}  // namespace ulvo
