/*
 * Makes web contexts and web views that share the factory's main queue. It keeps only weak
 * pointers to the views, so its list never keeps a view alive.
 */
#include "platform/headless/HeadlessUiFactory.h"

namespace ulvo {

std::shared_ptr<WebContext> HeadlessUiFactory::makeWebContext() {
    return std::make_shared<HeadlessWebContext>();
}

std::shared_ptr<WebView> HeadlessUiFactory::makeWebView(std::shared_ptr<WebContext> context,
                                                        Rect frame) {
    auto webView = std::make_shared<HeadlessWebView>(std::move(context), frame, mainQueue_);
    // Expired entries are dropped on each new view, so the list grows only with live views.
    std::erase_if(made_, [](const auto& weak) { return weak.expired(); });
    made_.push_back(webView);
    return webView;
}

std::vector<std::shared_ptr<HeadlessWebView>> HeadlessUiFactory::webViews() const {
    std::vector<std::shared_ptr<HeadlessWebView>> alive;
    for (const auto& weak : made_) {
        if (auto webView = weak.lock()) alive.push_back(std::move(webView));
    }
    return alive;
}

}  // namespace ulvo
