/*
 * Wraps a WebKit web view in the application's WebView, inside a GTK overlay that can show a
 * load-failure notice with a retry button. WebKit signals for navigation policy, load progress and
 * failure, and script alerts are turned into calls on the view's delegate and into notifications
 * to the listener that the factory set. Navigation policy goes through ask(): the app's own loads
 * are let through without asking, and the page's own navigations are deferred to their response,
 * where the frame is known. A capture-phase scroll controller and a touch drag gesture turn a pull
 * down at the top of the page into the scroll view's pull-to-refresh. Snapshots are taken
 * synchronously by iterating the main loop while the main queue is held.
 */
#include "platform/gtk/GtkWebView.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Json.h"
#include "platform/Log.h"
#include "platform/gtk/GlibMainQueue.h"
#include "platform/gtk/GtkWebContext.h"
#include "platform/gtk/Signals.h"

namespace ulvo {

namespace {

// At 20 points per wheel notch, three upward notches give 60 and trigger a pull.
constexpr double kPullDistance = 60;           // points, or three wheel notches
// A gap longer than this between scroll events starts a new pull from zero.
constexpr std::int64_t kPullWindow = 600'000;  // microseconds between pull events
// Seconds the main loop is iterated for a snapshot before giving up.
constexpr double kSnapshotTimeout = 5;

// Any other WebKit type, such as a plain load, becomes Other.
NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::FormResubmitted;
        default:
            return NavigationType::Other;
    }
}

// Where the path of an absolute URL starts, or npos.
std::size_t pathStart(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string_view::npos;
    return url.find_first_of("/?#", scheme + 3);
}

std::string withPath(std::string_view url) {
    std::string text(url);
    const auto start = pathStart(text);
    if (text.find("://") == std::string::npos) return text;
    if (start == std::string::npos) return text + "/";
    if (text[start] != '/') text.insert(start, "/");
    return text;
}

// Undefined and a null pointer give an empty Value, while JavaScript null gives Value::null().
// Whole numbers below 9e15, inside the range a double holds exactly, become integers: 3.0 gives 3,
// while 2.5 and 1e16 stay reals. Objects and arrays go through JSON, and JSON that does not decode
// gives an empty Value.
Value valueOfScriptResult(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return {};
    if (jsc_value_is_null(value)) return Value::null();
    if (jsc_value_is_boolean(value)) return Value(jsc_value_to_boolean(value) != FALSE);
    if (jsc_value_is_number(value)) {
        const double number = jsc_value_to_double(value);
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return Value(static_cast<long long>(number));
        }
        return Value(number);
    }
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        Value result(std::string(text ? text : ""));
        g_free(text);
        return result;
    }
    gchar* json = jsc_value_to_json(value, 0);
    if (!json) return {};
    auto decoded = json::decode(json);
    g_free(json);
    return decoded.hasValue() ? decoded.value() : Value();
}

// The cast assumes the weak pointer was taken from a Self.
template <typename Self>
std::shared_ptr<Self> lockView(const std::weak_ptr<View>& weak) {
    return std::static_pointer_cast<Self>(weak.lock());
}

}  // namespace

// Exact equality, or equality once both have a path.
bool sameWebUrl(std::string_view a, std::string_view b) {
    return a == b || withPath(a) == withPath(b);
}

Error errorFromEngine(std::string_view domain, int code, std::string message, bool networkAvailable,
                      std::string_view host) {
    Error error = errorFromEngine(domain, code, std::move(message));
    const bool loopback =
        host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
    const bool transport =
        error.domain == errordomain::kUrl &&
        (error.code == urlerror::kCannotFindHost || error.code == urlerror::kCannotConnectToHost ||
         error.code == urlerror::kNetworkConnectionLost || error.code == urlerror::kTimedOut);
    if (!networkAvailable && transport && !loopback) error.code = urlerror::kNotConnectedToInternet;
    return error;
}

// Returns the notice text for a failure, or nothing when no notice should appear. URL errors
// without a case of their own, and any other domain, get the generic text at the end.
std::optional<std::string> loadFailureText(const Error& error) {
    if (error.domain == errordomain::kUrl) {
        switch (error.code) {
            case urlerror::kCancelled:
                return std::nullopt;
            case urlerror::kNotConnectedToInternet:
                return "Du er ikke koblet til Internett. Sjekk nettverket og prøv igjen.";
            case urlerror::kTimedOut:
                return "Siden svarte ikke i tide.";
            case urlerror::kCannotFindHost:
                return "Fant ikke nettstedet.";
            case urlerror::kCannotConnectToHost:
            case urlerror::kNetworkConnectionLost:
                return "Fikk ikke kontakt med nettstedet.";
            default:
                break;
        }
    }
    // Loads the app stopped itself (a policy change) are no failures.
    if (error.domain == "WebKitErrorDomain" && error.code == 102) return std::nullopt;
    return "Siden kunne ikke lastes.";
}

// Maps GLib, resolver, TLS and WebKit errors to URL error codes. The policy-change interruption
// becomes the domain and code that loadFailureText treats as no failure. Anything unmatched keeps
// its engine domain and code. Each path builds one Error, so moving `message` inside the lambda is
// done once.
Error errorFromEngine(std::string_view domain, int code, std::string message) {
    const auto url = [&message](long urlCode) {
        return Error{errordomain::kUrl, urlCode, std::move(message)};
    };
    if (domain == "g-io-error-quark") {
        switch (code) {
            case G_IO_ERROR_TIMED_OUT:
                return url(urlerror::kTimedOut);
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return url(urlerror::kNotConnectedToInternet);
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_REFUSED:
                return url(urlerror::kCannotConnectToHost);
            case G_IO_ERROR_CONNECTION_CLOSED:
                return url(urlerror::kNetworkConnectionLost);
            case G_IO_ERROR_CANCELLED:
                return url(urlerror::kCancelled);
            default:
                break;
        }
    } else if (domain == "g-resolver-error-quark") {
        return url(urlerror::kCannotFindHost);
    } else if (domain == "g-tls-error-quark") {
        return url(urlerror::kSecureConnectionFailed);
    } else if (domain == "WebKitNetworkError") {
        if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return url(urlerror::kCancelled);
        if (code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return url(urlerror::kUnsupportedUrl);
    } else if (domain == "WebKitPolicyError" &&
               code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
        return Error{"WebKitErrorDomain", 102, std::move(message)};
    }
    return Error{std::string(domain), code, std::move(message)};
}

GtkWebView::GtkWebView(std::shared_ptr<GtkWebContext> context, Rect frame,
                       const std::string& userAgent)
    : WebView(context, frame), webContext_(std::move(context)) {
    WebKitSettings* settings = webContext_->makeSettings(userAgent);
    // The view takes the context's session, web context and settings, which makes them on first
    // use.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                         webContext_->networkSession(), "web-context",
                                         webContext_->webContext(), "settings", settings, nullptr));
    // The view keeps its own reference to the settings, so this one is dropped.
    g_object_unref(settings);
    // Takes the floating reference; the destructor releases it.
    g_object_ref_sink(view_);
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    makeFailureNotice();
    // The handlers capture `this`, so their ids are kept for the destructor to disconnect them.
    handlers_ = {
        connectSignal<gboolean(WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
            view_, "decide-policy",
            [this](WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
                return decidePolicy(decision, type);
            }),
        connectSignal<void(WebKitLoadEvent)>(view_, "load-changed",
                                             [this](WebKitLoadEvent event) { loadChanged(event); }),
        connectSignal<gboolean(WebKitLoadEvent, gchar*, GError*)>(
            view_, "load-failed",
            [this](WebKitLoadEvent event, gchar* uri, GError* error) -> gboolean {
                return loadFailed(event, uri, error);
            }),
        connectSignal<gboolean(WebKitScriptDialog*)>(
            view_, "script-dialog",
            [this](WebKitScriptDialog* dialog) -> gboolean { return scriptDialog(dialog); }),
        connectSignal<void(GParamSpec*)>(view_, "notify::estimated-load-progress",
                                         [this](GParamSpec*) { progressChanged(); }),
    };
    GtkEventController* scroll = gtk_event_controller_scroll_new(
        static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL));
    // The capture phase sees wheel events before WebKit does. Returning FALSE leaves the scrolling
    // itself to the engine.
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    scrollHandler_ = connectSignal<gboolean(double, double)>(scroll, "scroll",
                                                             [this](double, double dy) -> gboolean {
                                                                 scrolled(dy);
                                                                 return FALSE;
                                                             });
    gtk_widget_add_controller(GTK_WIDGET(view_), scroll);
    scroll_ = scroll;
    // A finger pulling the page down past its top (the engine still
    // scrolls: the drag only watches).
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(drag), TRUE);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
    dragHandler_ = connectSignal<void(double, double)>(drag, "drag-end", [this](double, double dy) {
        if (dy >= kPullDistance) pullFromTop();
    });
    gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(drag));
    drag_ = GTK_EVENT_CONTROLLER(drag);
}

// Disconnects first so that no handler runs on a destroyed object while the load is stopped and
// the widgets are released.
GtkWebView::~GtkWebView() {
    for (const gulong handler : handlers_)
        g_signal_handler_disconnect(view_, handler);
    g_signal_handler_disconnect(scroll_, scrollHandler_);
    g_signal_handler_disconnect(drag_, dragHandler_);
    webkit_web_view_stop_loading(view_);
    g_object_unref(view_);
    g_object_unref(frame_);
}

// The overlay, not the bare WebKit view, so the failure notice moves and sizes with the page.
GtkWidget* GtkWebView::widget() const {
    return frame_;
}

// Both the heading and the button expand vertically, the heading hugging the bottom of its half
// and the button the top of its half, so the three children meet in the middle of the page area.
// The notice starts hidden.
void GtkWebView::makeFailureNotice() {
    frame_ = gtk_overlay_new();
    g_object_ref_sink(frame_);
    gtk_overlay_set_child(GTK_OVERLAY(frame_), GTK_WIDGET(view_));
    notice_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_add_css_class(notice_, "ulvo-load-failure");
    gtk_widget_set_halign(notice_, GTK_ALIGN_FILL);
    gtk_widget_set_valign(notice_, GTK_ALIGN_FILL);
    GtkWidget* heading = gtk_label_new("Siden kunne ikke vises");
    gtk_widget_add_css_class(heading, "title-2");
    gtk_widget_set_valign(heading, GTK_ALIGN_END);
    gtk_widget_set_vexpand(heading, TRUE);
    noticeText_ = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(noticeText_), TRUE);
    gtk_label_set_justify(GTK_LABEL(noticeText_), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(noticeText_), 36);
    GtkWidget* retry = gtk_button_new_with_label(kRetryTitle);
    gtk_widget_add_css_class(retry, "suggested-action");
    gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(retry, GTK_ALIGN_START);
    gtk_widget_set_vexpand(retry, TRUE);
    gtk_widget_set_tooltip_text(retry, "Last siden på nytt");
    connectSignal<void()>(retry, "clicked", [this] { retryFailedLoad(); });
    for (GtkWidget* child : {heading, noticeText_, retry})
        gtk_box_append(GTK_BOX(notice_), child);
    gtk_widget_set_visible(notice_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(frame_), notice_);
}

// Remembers the URL for the retry button. loadChanged hides the notice again when the next load
// commits.
void GtkWebView::showFailureNotice(const std::string& url, const std::string& text) {
    failedUrl_ = url;
    gtk_label_set_text(GTK_LABEL(noticeText_), text.c_str());
    gtk_widget_set_visible(notice_, TRUE);
}

// Does nothing when no load has failed yet. Going through loadRequest marks the retry as the app's
// own load, so the policy lets it through without asking the delegate.
void GtkWebView::retryFailedLoad() {
    if (failedUrl_.empty()) return;
    const std::string url = failedUrl_;
    loadRequest(url);
    notifyListener();
}

void GtkWebView::notifyListener(bool loadFinished) const {
    if (listener_) listener_(loadFinished);
}

// The last 8 URLs the app asked for are recorded, so decidePolicy can pass them without deferring
// or asking; older ones are dropped.
void GtkWebView::loadRequest(const std::string& url) {
    ownLoads_.push_back(url);
    if (ownLoads_.size() > 8) ownLoads_.pop_front();
    // A load the policy starts while it decides (the "www." rewrite) begins
    // once that decision is given: WebKit applies a decision to the load in
    // progress, so an ignore given after the new load began could stop it.
    if (deciding_ > 0) {
        loadAfterDecision_ = url;
        return;
    }
    webkit_web_view_load_uri(view_, url.c_str());
}

// The Call is freed by the callback whether or not it reports. Holding the view weakly keeps a
// pending script from keeping the view alive.
void GtkWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    struct Call {
        std::weak_ptr<View> view;
        ScriptCompletion completion;
    };
    auto* call = new Call{weak_from_this(), std::move(completion)};
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> finished(static_cast<Call*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            Value answer = valueOfScriptResult(value);
            std::optional<Error> failure;
            if (error) {
                // Script errors are all reported under this one domain and code, with the engine's
                // message.
                failure = Error{"WKErrorDomain", 4, error->message ? error->message : ""};
                g_error_free(error);
            }
            if (value) g_object_unref(value);
            // A view that is gone has no one left to tell.
            const auto self = lockView<GtkWebView>(finished->view);
            if (!self || !finished->completion) return;
            finished->completion(answer, failure);
            self->notifyListener();
        },
        call);
}

bool GtkWebView::canGoBack() const {
    return webkit_web_view_can_go_back(view_);
}

bool GtkWebView::canGoForward() const {
    return webkit_web_view_can_go_forward(view_);
}

void GtkWebView::goBack() {
    webkit_web_view_go_back(view_);
}

void GtkWebView::goForward() {
    webkit_web_view_go_forward(view_);
}

void GtkWebView::reload() {
    webkit_web_view_reload(view_);
}

// Empty while no page is loaded.
std::string GtkWebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

// A view with no size yet gives nothing. Otherwise the call blocks for up to kSnapshotTimeout
// seconds.
std::optional<Image> GtkWebView::snapshot(std::optional<double> scale) const {
    const int width = gtk_widget_get_width(GTK_WIDGET(view_));
    const int height = gtk_widget_get_height(GTK_WIDGET(view_));
    if (width <= 0 || height <= 0) return std::nullopt;
    struct Wait {
        bool done = false;
        GdkTexture* texture = nullptr;
    };
    // Shared with the callback, so a snapshot that finishes after the timeout still writes into a
    // live Wait.
    auto wait = std::make_shared<Wait>();
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Wait>> shot(static_cast<std::shared_ptr<Wait>*>(data));
            GError* error = nullptr;
            (*shot)->texture =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                Log::format("snapshot failed: {}", error->message);
                g_error_free(error);
            }
            (*shot)->done = true;
        },
        new std::shared_ptr<Wait>(wait));
    // Holding the queue keeps the app's tasks and timers from running inside this nested loop;
    // they run after release().
    const auto queue = webContext_->mainQueue();
    if (queue) queue->hold();
    GlibMainQueue::iterateUntil([&wait] { return wait->done; }, kSnapshotTimeout);
    if (queue) queue->release();
    if (!wait->texture) return std::nullopt;
    GBytes* png = gdk_texture_save_to_png_bytes(wait->texture);
    const int pixelWidth = gdk_texture_get_width(wait->texture);
    g_object_unref(wait->texture);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    auto bytes = std::make_shared<const std::string>(data, size);
    g_bytes_unref(png);
    Image image;
    image.name = "snapshot of " + url();
    image.size = {static_cast<double>(width), static_cast<double>(height)};
    // Pixels per point: an 800-pixel texture for a 400-point view gives 2. The requested scale is
    // used only when the texture reports no width.
    image.scale = pixelWidth > 0 ? static_cast<double>(pixelWidth) / width : scale.value_or(1);
    image.png = std::move(bytes);
    return image;
}

// Returning true means the decision is handled here, possibly later through ask(). Returning false
// leaves it to WebKit's default handling.
bool GtkWebView::decidePolicy(void* rawDecision, int type) {
    auto* decision = static_cast<WebKitPolicyDecision*>(rawDecision);
    // Only responses to the page's own deferred navigations are decided here; any other response
    // is left to WebKit.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        const std::string target = uri ? uri : "";
        const auto waiting = std::find_if(deferred_.begin(), deferred_.end(),
                                          [&](const auto& url) { return sameWebUrl(url, target); });
        if (waiting == deferred_.end()) return false;
        deferred_.erase(waiting);
        const bool mainFrame =
            webkit_response_policy_decision_is_main_frame_main_resource(response);
        // A subframe's response is reported with the current page as its main document URL.
        ask({target, mainFrame ? target : url(), NavigationType::Other}, decision, false, true);
        return true;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const NavigationType kind =
        navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    // New-window requests are always asked about, as link activations.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        ask({target, target, NavigationType::LinkActivated}, decision, true, false);
        return true;
    }
    // This is the load ask() started after allowing a new-window link, so it has already been
    // approved and is used once without asking again.
    if (approvedLoad_ && sameWebUrl(*approvedLoad_, target)) {
        approvedLoad_.reset();
        webkit_policy_decision_use(decision);
        return true;
    }
    // An Other navigation is either one of the app's own loads, which is consumed and then asked
    // about, or the page's own navigation.
    if (kind == NavigationType::Other) {
        const auto own = std::find_if(ownLoads_.begin(), ownLoads_.end(),
                                      [&](const auto& url) { return sameWebUrl(url, target); });
        if (own != ownLoads_.end()) {
            ownLoads_.erase(own);
        } else {
            // The page's own navigation: decided at its response, where the
            // frame is known.
            deferred_.push_back(target);
            // Only the newest 64 deferred URLs are kept.
            if (deferred_.size() > 64) deferred_.pop_front();
            webkit_policy_decision_use(decision);
            return true;
        }
    }
    ask({target, target, kind}, decision, false, false);
    return true;
}

// The extra reference keeps the decision alive until the handler answers, which may happen after
// this returns. The `decided` flag makes every answer after the first one do nothing.
void GtkWebView::ask(const NavigationAction& action, void* rawDecision, bool forNewWindow,
                     bool response) {
    auto* decision = static_cast<WebKitPolicyDecision*>(g_object_ref(rawDecision));
    const std::weak_ptr<View> weak = weak_from_this();
    auto decided = std::make_shared<bool>(false);
    std::string target = action.url;
    auto handler = [weak, decided, decision, forNewWindow, response,
                    target](NavigationActionPolicy policy) {
        if (*decided) return;
        *decided = true;
        const auto self = lockView<GtkWebView>(weak);
        if (forNewWindow) {
            // Never a new window: an allowed link loads here.
            webkit_policy_decision_ignore(decision);
            // The allowed link is loaded in this view, and approvedLoad_ lets the resulting
            // navigation pass decidePolicy.
            if (self && policy == NavigationActionPolicy::Allow) {
                self->approvedLoad_ = target;
                webkit_web_view_load_uri(self->view_, target.c_str());
            }
        } else if (policy == NavigationActionPolicy::Cancel) {
            webkit_policy_decision_ignore(decision);
        } else if (response && !webkit_response_policy_decision_is_mime_type_supported(
                                   WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            // Nothing to show and no downloads: as the engine would, drop it.
            webkit_policy_decision_ignore(decision);
        } else {
            webkit_policy_decision_use(decision);
        }
        // Releases the reference taken above, whether or not the view still exists.
        g_object_unref(decision);
        if (self) self->notifyListener();
    };
    const auto listener = delegate();
    if (!listener) {
        // With no delegate, every navigation is allowed at once.
        handler(NavigationActionPolicy::Allow);
        return;
    }
    // Loads started through loadRequest while the delegate decides are put off until the outermost
    // decision returns, and then started here.
    ++deciding_;
    listener->decidePolicyForNavigationAction(*this, action, handler);
    --deciding_;
    if (loadAfterDecision_ && deciding_ == 0) {
        const std::string url = *std::exchange(loadAfterDecision_, std::nullopt);
        webkit_web_view_load_uri(view_, url.c_str());
    }
    notifyListener();
}

// A new load clears the failure flag, and the notice is hidden once the new page commits. At the
// finish, the delegate and the listener's loadFinished flag hear of success only when no failure
// came in between.
void GtkWebView::loadChanged(int event) {
    const auto listener = delegate();
    if (event == WEBKIT_LOAD_STARTED) {
        failed_ = false;
        if (listener) listener->didStartProvisionalNavigation(*this);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        gtk_widget_set_visible(notice_, FALSE);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (!failed_ && listener) listener->didFinishNavigation(*this);
        notifyListener(!failed_);
        return;
    }
    notifyListener();
}

// Sets failed_, so the finish that follows is not reported as success.
bool GtkWebView::loadFailed(int event, const char* uri, const void* rawError) {
    const auto* error = static_cast<const GError*>(rawError);
    failed_ = true;
    // Offline, the engine still says "refused" or "not found": the network
    // monitor tells the phone's "not connected" apart.
    GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    // Without a parsable URI the host is empty, which counts as not loopback.
    const std::string hostName = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    if (parsed) g_uri_unref(parsed);
    const Error failure = errorFromEngine(
        error ? g_quark_to_string(error->domain) : "", error ? error->code : 0,
        error && error->message ? error->message : "",
        g_network_monitor_get_network_available(g_network_monitor_get_default()), hostName);
    Log::format("web view: {} failed: {} {} ({}), reported as {}", uri ? uri : "",
                error ? g_quark_to_string(error->domain) : "", error ? error->code : 0,
                error && error->message ? error->message : "", failure.code);
    // Never a blank page: a short notice with a retry over the page area
    // (under any alert the page shows).
    if (const auto text = loadFailureText(failure)) showFailureNotice(uri ? uri : "", *text);
    // A failure during the start of a load is provisional; any later one is a failure of the
    // committed navigation.
    if (const auto listener = delegate()) {
        if (event == WEBKIT_LOAD_STARTED) {
            listener->didFailProvisionalNavigation(*this, failure);
        } else {
            listener->didFailNavigation(*this, failure);
        }
    }
    notifyListener();
    // The page keeps what it showed; no engine error page.
    return true;
}

// Only alerts go to the delegate. Other dialog types, or a view with no delegate, return false and
// are left to WebKit.
bool GtkWebView::scriptDialog(void* rawDialog) {
    auto* dialog = static_cast<WebKitScriptDialog*>(rawDialog);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return false;
    const auto listener = delegate();
    if (!listener) return false;
    // The page waits until the completion runs: at once (the usual case),
    // or later, when the dialog is kept and closed then.
    struct Wait {
        bool inHandler = true;
        bool released = false;
        WebKitScriptDialog* kept = nullptr;
    };
    auto wait = std::make_shared<Wait>();
    // The completion may run inside this call or later; `released` makes only its first run count.
    listener->runJavaScriptAlertPanel(*this, webkit_script_dialog_get_message(dialog), [wait] {
        if (wait->released) return;
        wait->released = true;
        if (!wait->kept) return;
        webkit_script_dialog_close(wait->kept);
        webkit_script_dialog_unref(wait->kept);
    });
    wait->inHandler = false;
    // The dialog is referenced only when the completion has not run yet, and the completion closes
    // and unreferences it later.
    if (!wait->released) wait->kept = webkit_script_dialog_ref(dialog);
    notifyListener();
    return true;
}

// Copies WebKit's estimate into the view's progress and tells the listener.
void GtkWebView::progressChanged() {
    setEstimatedProgress(webkit_web_view_get_estimated_load_progress(view_));
    notifyListener();
}

// Any scroll event after a gap of more than kPullWindow starts a new sequence, which begins a drag
// on the scroll view. Scrolling down ends any pull in progress.
void GtkWebView::scrolled(double dy) {
    const std::int64_t now = g_get_monotonic_time();
    if (now - lastPull_ > kPullWindow) pulled_ = 0;
    lastPull_ = now;
    if (pulled_ == 0) scrollView().beginDragging();
    if (dy >= 0) {
        pulled_ = 0;
        return;
    }
    // Wheel notches come as whole steps, touchpads in pixels.
    pulled_ += std::abs(dy) < 1.5 && std::trunc(dy) == dy ? 20 * std::abs(dy) : std::abs(dy);
    if (pulled_ < kPullDistance) return;
    pulled_ = 0;
    pullFromTop();
}

// Does nothing unless pull-to-refresh is enabled and no refresh is running. It asks the page for
// its scroll position, so the refresh starts only when the page is at its top; a result that is
// not a number counts as 0.
void GtkWebView::pullFromTop() {
    if (!scrollView().hasPullToRefresh() || scrollView().isRefreshing()) return;
    const std::weak_ptr<View> weak = weak_from_this();
    evaluateJavaScript("window.scrollY", [weak](const Value& result, const std::optional<Error>&) {
        const auto self = lockView<GtkWebView>(weak);
        if (!self || result.asReal().value_or(0) > 0) return;
        self->scrollView().pullToRefresh();
    });
}

}  // namespace ulvo
