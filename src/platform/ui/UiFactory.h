// Makes the platform's UI pieces that need a toolkit behind them: the web
// context and web views. Headless by default; the desktop shell installs its
// own. Main thread only, except makeWebContext (any thread).
#pragma once

#include <memory>
#include <optional>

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
    // Points to pixels of the main screen; absent when the screen has none.
    virtual std::optional<double> screenScale() const = 0;
};

}  // namespace ulvo
