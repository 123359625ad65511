// A web view: loads pages, runs scripts in them, keeps a history, and asks
// its delegate before every navigation. The headless implementation lets
// tests play the web engine; the desktop one wraps WebKitGTK. Main thread
// only: every delegate call, observer call and script completion arrives on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebContext.h"

namespace ulvo {

// How a navigation was started; the numbers are the platform's.
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

enum class NavigationActionPolicy : int { Cancel = 0, Allow = 1 };

struct NavigationAction {
    std::string url;              // the request's URL
    std::string mainDocumentUrl;  // its main document's; differs for a sub-frame load
    NavigationType type = NavigationType::Other;
};

class WebView;

// The navigation and UI delegate of a web view.
class WebViewDelegate {
  public:
    using DecisionHandler = std::function<void(NavigationActionPolicy)>;

    virtual ~WebViewDelegate() = default;
    // Must call `decisionHandler` exactly once.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 DecisionHandler decisionHandler) {
        (void)webView, (void)action;
        decisionHandler(NavigationActionPolicy::Allow);
    }
    virtual void didStartProvisionalNavigation(WebView& /*webView*/) {}
    virtual void didFailProvisionalNavigation(WebView& /*webView*/, const Error& /*error*/) {}
    virtual void didFinishNavigation(WebView& /*webView*/) {}
    virtual void didFailNavigation(WebView& /*webView*/, const Error& /*error*/) {}
    // A page's alert(); `completionHandler` lets the page go on.
    virtual void runJavaScriptAlertPanel(WebView& /*webView*/, const std::string& /*message*/,
                                         std::function<void()> completionHandler) {
        completionHandler();
    }
};

// Raised by the web view for misuse, like the platform's exceptions: a name
// and a reason.
class WebViewException : public std::logic_error {
  public:
    WebViewException(std::string name, const std::string& reason)
        : std::logic_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

  private:
    std::string name_;
};

class WebView : public View {
  public:
    using ScriptCompletion =
        std::function<void(const Value& result, const std::optional<Error>& error)>;
    using ProgressObserver = std::function<void(double estimatedProgress)>;
    using ObserverId = std::uint64_t;

    WebView(std::shared_ptr<WebContext> context, Rect frame);

    const std::shared_ptr<WebContext>& context() const { return context_; }
    ScrollView& scrollView() const { return *scrollView_; }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts loading `url` (default cache policy and time-out).
    virtual void loadRequest(const std::string& url) = 0;
    // Runs `script` in the page; the completion gets the result or the error.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // The URL of the page shown; empty before the first navigation.
    virtual std::string url() const = 0;
    // 0..1; 1 once the page has loaded.
    double estimatedProgress() const { return progress_; }
    // The visible page rendered at `scale` (points to pixels; absent: 1).
    // Absent when there is nothing to render (an empty frame).
    virtual std::optional<Image> snapshot(std::optional<double> scale) const = 0;

    // Observation of estimatedProgress: the observer gets every new value.
    ObserverId addProgressObserver(ProgressObserver observer);
    // Throws WebViewException when `id` is not registered (already removed).
    void removeProgressObserver(ObserverId id);

  protected:
    // For implementations: a new estimated progress, told to the observers.
    void setEstimatedProgress(double progress);

  private:
    std::shared_ptr<WebContext> context_;
    std::shared_ptr<ScrollView> scrollView_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::map<ObserverId, ProgressObserver> observers_;
    ObserverId nextObserver_ = 1;
    double progress_ = 0;
};

}  // namespace ulvo
