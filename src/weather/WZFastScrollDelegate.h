// Scroll delegate of the pages' web views: a drag scrolls with the
// platform's normal deceleration instead of the web view's fast one.
#pragma once

#include "platform/ui/ScrollView.h"

namespace ulvo {

class WZFastScrollDelegate : public ScrollViewDelegate {
  public:
    void scrollViewWillBeginDragging(ScrollView& scrollView) override {
        scrollView.setDecelerationRate(ScrollView::DecelerationRate::Normal);
    }
};

}  // namespace ulvo
