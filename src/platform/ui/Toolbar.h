// A bar of items: the browser's back and forward buttons, the page's share
// button. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"

namespace ulvo {

class Toolbar : public View {
  public:
    using View::View;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items) { items_ = std::move(items); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    // False for a bar that paints nothing itself, so only its items show.
    virtual bool drawsBackground() const { return true; }

  private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    bool translucent_ = false;
};

}  // namespace ulvo
