/*
 * Makes GtkWebContext and GtkWebView objects that share the factory's directories, main queue and
 * user agent source. Every view it makes reports its engine events to the factory's one listener
 * slot. The slot is a shared_ptr held weakly by each view's callback, so a listener set after the
 * views are made still hears them, and a view that outlives the factory reports to no one.
 */
#include "platform/gtk/GtkUiFactory.h"

#include <gtk/gtk.h>

#include "platform/gtk/GtkWebContext.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/WebKitUserAgent.h"

namespace ulvo {

GtkUiFactory::GtkUiFactory(std::filesystem::path dataDirectory,
                           std::filesystem::path cacheDirectory,
                           std::shared_ptr<GlibMainQueue> mainQueue, UserAgentSource userAgent)
    : dataDirectory_(std::move(dataDirectory)),
      cacheDirectory_(std::move(cacheDirectory)),
      mainQueue_(std::move(mainQueue)),
      userAgent_(std::move(userAgent)) {}

std::shared_ptr<WebContext> GtkUiFactory::makeWebContext() {
    return std::make_shared<GtkWebContext>(dataDirectory_, cacheDirectory_, mainQueue_);
}

// The user agent is read anew for each view, so a change to its source affects only views made
// afterwards.
std::shared_ptr<WebView> GtkUiFactory::makeWebView(std::shared_ptr<WebContext> context,
                                                   Rect frame) {
    auto shared = std::dynamic_pointer_cast<GtkWebContext>(context);
    // A context of another platform cannot hold WebKit views: use a private one.
    if (!shared) shared = std::static_pointer_cast<GtkWebContext>(makeWebContext());
    auto view = std::make_shared<GtkWebView>(std::move(shared), frame,
                                             userAgent_ ? userAgent_() : std::string());
    // The callback is called by the view itself, so `raw` points at the view that raised the
    // event.
    GtkWebView* raw = view.get();
    const std::weak_ptr<EventListener> weak = listener_;
    view->setEventListener([weak, raw](bool loadFinished) {
        // The listener is skipped when the factory is gone or when no listener has been set.
        if (const auto listener = weak.lock(); listener && *listener)
            (*listener)(*raw, loadFinished);
    });
    return view;
}

std::string GtkUiFactory::defaultUserAgent() const {
    return webKitDefaultUserAgent();
}

// Uses the first monitor's integer scale factor. It returns nothing when there is no display or no
// monitor, and drops the reference that g_list_model_get_item returned.
std::optional<double> GtkUiFactory::screenScale() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    const int scale = gdk_monitor_get_scale_factor(monitor);
    g_object_unref(monitor);
    return static_cast<double>(scale);
}

}  // namespace ulvo
