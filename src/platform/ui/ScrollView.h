// The scrolling surface of a web view, with the pull-to-refresh area a page
// may add at its top. Tests and the desktop shell act as the user through
// beginDragging() and pullToRefresh(). Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ulvo {

class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) = 0;
};

class ScrollView : public View {
  public:
    enum class DecelerationRate { Normal, Fast };
    using RefreshHandler = std::function<void()>;

    using View::View;

    bool showsHorizontalScrollIndicator() const { return horizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { horizontalIndicator_ = shows; }
    DecelerationRate decelerationRate() const { return deceleration_; }
    void setDecelerationRate(DecelerationRate rate) { deceleration_ = rate; }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Pull-to-refresh: an area of `height` points above the content; pulling
    // it down starts the refresh animation and runs `handler`.
    void addPullToRefresh(double height, RefreshHandler handler);
    bool hasPullToRefresh() const { return pullToRefreshHeight_ > 0; }
    double pullToRefreshHeight() const { return pullToRefreshHeight_; }
    // The area's background, where a page puts its indicator view; absent
    // until a pull-to-refresh area is added.
    const std::shared_ptr<View>& pullToRefreshBackgroundView() const { return background_; }
    bool isRefreshing() const { return refreshing_; }
    void endPullToRefresh() { refreshing_ = false; }

    // The user starts dragging: tells the delegate.
    void beginDragging();
    // The user pulls the area down far enough: the refresh starts.
    void pullToRefresh();

  private:
    bool horizontalIndicator_ = true;
    DecelerationRate deceleration_ = DecelerationRate::Fast;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    double pullToRefreshHeight_ = 0;
    RefreshHandler refreshHandler_;
    std::shared_ptr<View> background_;
    bool refreshing_ = false;
};

}  // namespace ulvo
