// A search index that holds what it is given until released, then hands it
// to the real one; after that, calls go straight through. The desktop
// releases it once the first page has loaded (or the run ends first), so
// that writing and syncing the launcher's entry does not hold up the start.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/SearchIndex.h"

namespace ulvo {

class DeferredSearchIndex final : public SearchIndex {
  public:
    explicit DeferredSearchIndex(std::shared_ptr<SearchIndex> index);

    void indexSearchableItems(const std::vector<SearchableItem>& items,
                              Completion completion) override;

    // Hands the held calls on, in order. Idempotent.
    void release();
    bool released() const { return released_; }

  private:
    struct Call {
        std::vector<SearchableItem> items;
        Completion completion;
    };

    std::shared_ptr<SearchIndex> index_;
    std::vector<Call> held_;
    bool released_ = false;
};

}  // namespace ulvo
