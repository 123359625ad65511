// A web view on WebKitGTK. What the engine reports maps onto the WebView
// interface one to one: navigation actions (link 0, form 1, back/forward 2,
// reload 3, form resubmitted 4, other -1) go through the delegate's policy,
// estimated-load-progress to the progress observers, load finished and
// failed (with transport errors in the platform's codes), alert() to the
// delegate's alert panel. Main thread only.
//
// The main-document URL: WebKitGTK does not say at decision time whether a
// navigation is the main frame's or a sub-frame's. Loads this view starts
// itself (loadRequest, reload, history) are the main frame's, and so are
// taken as link activations and form submissions; those are decided at once
// with the main document = the URL. A navigation of kind "other" the page
// starts (a script redirect, an iframe, a meta refresh) is let through to
// its response, where WebKit tells the frame: it is decided there, with the
// main document = the URL for the main frame and the page's URL for a
// sub-frame, and a cancel stops it before anything of it is shown.
//
// A request for a new window (target=_blank that is still there) never
// opens one: it goes through the policy as a link activation and, allowed,
// loads in this view.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "platform/ui/WebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkEventController GtkEventController;

namespace ulvo {

class GtkWebContext;

class GtkWebView final : public WebView {
  public:
    GtkWebView(std::shared_ptr<GtkWebContext> context, Rect frame, const std::string& userAgent);
    ~GtkWebView() override;

    void loadRequest(const std::string& url) override;
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    std::string url() const override;
    // Waits (at most a few seconds) for WebKit's snapshot of the visible
    // area; the application's queued work waits meanwhile.
    std::optional<Image> snapshot(std::optional<double> scale) const override;

    // The page area: the engine's view, under the notice a failed load
    // shows (what went wrong in Norwegian and a "Prøv igjen" button that
    // loads the page again).
    GtkWidget* widget() const;
    static constexpr const char* kRetryTitle = "Prøv igjen";
    WebKitWebView* webKitView() const { return view_; }
    // Told after every engine event this view passed on (the shell re-syncs);
    // `loadFinished` when it was a page's load finishing.
    void setEventListener(std::function<void(bool loadFinished)> listener) {
        listener_ = std::move(listener);
    }
    // The user's pull on the page: runs the scroll view's pull-to-refresh
    // when the page is scrolled to its top.
    void pullFromTop();

    // Engine signal handlers (public for the C trampolines).
    bool decidePolicy(void* decision, int type);
    void loadChanged(int event);
    bool loadFailed(int event, const char* uri, const void* error);
    bool scriptDialog(void* dialog);
    void progressChanged();
    void scrolled(double dy);

  private:
    void makeFailureNotice();
    void showFailureNotice(const std::string& url, const std::string& text);
    void retryFailedLoad();
    void ask(const NavigationAction& action, void* decision, bool forNewWindow, bool response);
    void notifyListener(bool loadFinished = false) const;

    std::shared_ptr<GtkWebContext> webContext_;
    WebKitWebView* view_ = nullptr;
    GtkWidget* frame_ = nullptr;  // view_ under notice_
    GtkWidget* notice_ = nullptr;
    GtkWidget* noticeText_ = nullptr;
    std::string failedUrl_;
    GtkEventController* scroll_ = nullptr;  // owned by the view
    std::vector<unsigned long> handlers_;   // on view_
    unsigned long scrollHandler_ = 0;
    GtkEventController* drag_ = nullptr;  // owned by the view
    unsigned long dragHandler_ = 0;
    std::function<void(bool)> listener_;
    // Loads this view started that have not reached the policy yet.
    std::deque<std::string> ownLoads_;
    // A URL the policy allowed as a link from a new-window request.
    std::optional<std::string> approvedLoad_;
    // Page navigations of kind "other" waiting for their response decision.
    std::deque<std::string> deferred_;
    bool failed_ = false;
    // Policy decisions under way, and a load asked for meanwhile.
    int deciding_ = 0;
    std::optional<std::string> loadAfterDecision_;
    double pulled_ = 0;
    std::int64_t lastPull_ = 0;
};

// Two spellings of one URL: WebKit writes an empty path as "/".
bool sameWebUrl(std::string_view a, std::string_view b);

// An engine error as the platform reports it: transport failures in the URL
// error domain with its codes where they mean the same (-1001 timed out,
// -1009 not connected, -1003 no such host, -1004 cannot connect, -999
// cancelled); the frame load interrupted by a policy change as
// "WebKitErrorDomain" 102; anything else keeps its own domain and code.
Error errorFromEngine(std::string_view domain, int code, std::string message);
// The same, told whether the desktop has a network route: without one, a
// transport failure (host not found, refused, lost, timed out) of a host
// other than the loopback is "not connected" (-1009), as on a phone.
Error errorFromEngine(std::string_view domain, int code, std::string message, bool networkAvailable,
                      std::string_view host);
// What the page area says about a failed load; none for a load that was
// stopped rather than failed (cancelled, stopped by the policy).
std::optional<std::string> loadFailureText(const Error& error);

}  // namespace ulvo
