// Web contexts and WebKit web views for the desktop: every view in the one
// shared context, with the user agent the "UserAgent" default names when it
// is made. The shell hears of every engine event of every view.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UiFactory.h"

namespace ulvo {

class GlibMainQueue;
class GtkWebView;

class GtkUiFactory final : public UiFactory {
  public:
    using UserAgentSource = std::function<std::string()>;
    // `loadFinished`: the view finished loading a page (not after a failure).
    using EventListener = std::function<void(GtkWebView& view, bool loadFinished)>;

    // Web data under `dataDirectory`, caches under `cacheDirectory` (both
    // empty: nothing written).
    GtkUiFactory(std::filesystem::path dataDirectory, std::filesystem::path cacheDirectory,
                 std::shared_ptr<GlibMainQueue> mainQueue, UserAgentSource userAgent);

    std::shared_ptr<WebContext> makeWebContext() override;
    std::shared_ptr<WebView> makeWebView(std::shared_ptr<WebContext> context, Rect frame) override;
    std::optional<double> screenScale() const override;
    // WebKit's own, which the app's marks extend.
    std::string defaultUserAgent() const override;

    void setEventListener(EventListener listener) { *listener_ = std::move(listener); }

  private:
    std::filesystem::path dataDirectory_;
    std::filesystem::path cacheDirectory_;
    std::shared_ptr<GlibMainQueue> mainQueue_;
    UserAgentSource userAgent_;
    // Shared with the views, which may outlive this factory.
    std::shared_ptr<EventListener> listener_ = std::make_shared<EventListener>();
};

}  // namespace ulvo
