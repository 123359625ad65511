// Makes the platform's UI pieces that need a toolkit behind them: the web
// context and web views. Headless by default; the desktop shell installs its
// own. Main thread only, except makeWebContext (any thread).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/WebContext.h"
#include "platform/ui/WebView.h"

namespace ulvo {

class UiFactory {
  public:
    virtual ~UiFactory() = default;
    virtual std::shared_ptr<WebContext> makeWebContext() = 0;
    // A web view in `context` (the application's one shared context).
    virtual std::shared_ptr<WebView> makeWebView(std::shared_ptr<WebContext> context,
                                                 Rect frame) = 0;
    // The user agent a fresh web view reports (before the app's own marks).
    virtual std::string defaultUserAgent() const {
        return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
    }
    // Points to pixels of the main screen; absent when the screen has none.
    virtual std::optional<double> screenScale() const = 0;
};

}  // namespace ulvo
