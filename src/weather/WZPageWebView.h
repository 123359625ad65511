// Set-up shared by the pages that show a web view (the weather pages and the
// in-app browser): the web view in the application's one web context,
// filling its container, with a fast-scroll delegate; pull-to-refresh; and
// the teardown that leaves no delegate behind.
#pragma once

#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "weather/WZFastScrollDelegate.h"

namespace ulvo {

struct WZPageWebView {
    std::shared_ptr<WebView> webView;
    std::shared_ptr<WZFastScrollDelegate> fastScrollDelegate;
};

// A web view with frame `frame` in the shared web context, `delegate` as its
// navigation and UI delegate, added to `container` and sized to it.
WZPageWebView makePageWebView(Platform& platform, View& container, Rect frame,
                              std::weak_ptr<WebViewDelegate> delegate);

// Adds a 60-point pull-to-refresh area to `scrollView`: a pull waits 1.0 s,
// ends the animation and calls `refresh`. Returns the indicator view, added
// to the area's background.
std::shared_ptr<View> installPullToRefresh(Platform& platform, ScrollView& scrollView,
                                           std::function<void()> refresh);

// Clears the scroll view's and the web view's delegates.
void detachPageWebView(WebView& webView);

}  // namespace ulvo
