// Pull-to-refresh on a list: the user pulls the list down past a trigger
// height and lets go; the control starts its animation and runs its action.
// Whoever handles the action ends the animation. Main thread only.
#pragma once

#include <functional>

#include "platform/ui/Geometry.h"

namespace ulvo {

class RefreshControl {
  public:
    using Action = std::function<void()>;

    explicit RefreshControl(double triggerHeight) : triggerHeight_(triggerHeight) {}

    double triggerHeight() const { return triggerHeight_; }
    // The activity indicator shown while refreshing.
    const Rect& indicatorFrame() const { return indicatorFrame_; }
    void setIndicatorFrame(Rect frame) { indicatorFrame_ = frame; }
    void setAction(Action action) { action_ = std::move(action); }

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing() { refreshing_ = true; }
    void endRefreshing() { refreshing_ = false; }

    // The user pulled the list down by `distance` points and let go: past
    // the trigger (and when not already refreshing) the animation starts and
    // the action runs. Returns whether it did.
    bool pullAndRelease(double distance) {
        if (distance < triggerHeight_ || refreshing_) return false;
        beginRefreshing();
        if (action_) action_();
        return true;
    }

  private:
    double triggerHeight_;
    Rect indicatorFrame_;
    Action action_;
    bool refreshing_ = false;
};

}  // namespace ulvo
