#include "platform/ui/ScrollView.h"

namespace ulvo {

void ScrollView::addPullToRefresh(double height, RefreshHandler handler) {
    pullToRefreshHeight_ = height;
    refreshHandler_ = std::move(handler);
    if (background_) background_->removeFromSuperview();
    background_ = std::make_shared<View>(Rect{{0, -height}, {frame().size.width, height}});
    addSubview(background_);
}

void ScrollView::beginDragging() {
    if (const auto listener = delegate()) listener->scrollViewWillBeginDragging(*this);
}

void ScrollView::pullToRefresh() {
    if (!hasPullToRefresh() || refreshing_) return;
    refreshing_ = true;
    // The handler may replace the area; keep this one alive while it runs.
    const auto handler = refreshHandler_;
    if (handler) handler();
}

}  // namespace ulvo
