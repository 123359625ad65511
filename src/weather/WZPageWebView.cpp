/*
 * Builds and tears down the web view the pages share. makePageWebView creates it in the shared
 * process pool, adds it to the container and installs a fast-scroll delegate that the returned
 * struct keeps alive. installPullToRefresh wires a delayed refresh, and detachPageWebView is the
 * teardown.
 */
#include "weather/WZPageWebView.h"

#include "tracking/WebViewGlimr.h"

namespace ulvo {

namespace {
constexpr double kPullToRefreshHeight = 60;
constexpr double kRefreshDelay = 1.0;
constexpr Rect kIndicatorFrame{{0, 0}, {24, 24}};
}  // namespace

WZPageWebView makePageWebView(Platform& platform, View& container, Rect frame,
                              std::weak_ptr<WebViewDelegate> delegate) {
    WZPageWebView page;
    page.webView = platform.ui().makeWebView(sharedProcessPool(platform), frame);
    page.webView->setDelegate(std::move(delegate));
    container.addSubview(page.webView);
    // The frame passed in lasts only until here: once added, the view takes the container's
    // bounds.
    page.webView->setFrame(container.bounds());
    page.fastScrollDelegate = std::make_shared<WZFastScrollDelegate>();
    page.webView->scrollView().setDelegate(page.fastScrollDelegate);
    return page;
}

std::shared_ptr<View> installPullToRefresh(Platform& platform, ScrollView& scrollView,
                                           std::function<void()> refresh) {
    const auto weakScrollView = std::weak_ptr<ScrollView>(
        std::static_pointer_cast<ScrollView>(scrollView.shared_from_this()));
    // Weak: the queue may hold work that holds this scroll view.
    const std::weak_ptr<MainQueue> weakQueue = platform.mainQueuePtr();
    // If the main queue is gone when a pull fires, nothing happens. Otherwise refresh runs after
    // the delay even when the scroll view has gone; only ending the animation needs the scroll
    // view.
    scrollView.addPullToRefresh(kPullToRefreshHeight, [weakQueue, weakScrollView, refresh] {
        const auto mainQueue = weakQueue.lock();
        if (!mainQueue) return;
        mainQueue->postAfter(kRefreshDelay, [weakScrollView, refresh] {
            if (const auto scrolling = weakScrollView.lock()) scrolling->endPullToRefresh();
            refresh();
        });
    });
    auto indicator = std::make_shared<View>(kIndicatorFrame);
    scrollView.pullToRefreshBackgroundView()->addSubview(indicator);
    return indicator;
}

void detachPageWebView(WebView& webView) {
    webView.scrollView().setDelegate({});
    webView.setDelegate({});
}

}  // namespace ulvo
