// A web view with no engine: it records what it is asked to do, and lets a
// test (or the headless driver) play the engine: send navigation actions
// through the delegate's policy, report progress, finish or fail a load, run
// a page's alert, answer scripts. Main thread only.
//
// loadRequest() and the history moves post their navigation action to the
// main queue, as a real engine answers later: run the queue to see them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainQueue.h"
#include "platform/ui/WebView.h"

namespace ulvo {

class HeadlessWebView final : public WebView {
  public:
    struct ScriptResult {
        Value result;
        std::optional<Error> error;
    };
    using ScriptResponder = std::function<ScriptResult(const std::string& script)>;
    struct Decision {
        NavigationAction action;
        NavigationActionPolicy policy;
    };

    HeadlessWebView(std::shared_ptr<WebContext> context, Rect frame,
                    std::shared_ptr<MainQueue> mainQueue);

    void loadRequest(const std::string& url) override;
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    bool canGoBack() const override { return index_ > 0; }
    bool canGoForward() const override { return index_ + 1 < history_.size(); }
    void goBack() override;
    void goForward() override;
    void reload() override;
    std::string url() const override;
    std::optional<Image> snapshot(std::optional<double> scale) const override;

    // --- the engine's side ---

    // Asks the delegate's policy (allow when there is no delegate). An
    // allowed top-level navigation commits: the URL becomes the page's, the
    // history moves, and the provisional navigation starts. Returns the
    // decision when the delegate gave it at once.
    std::optional<NavigationActionPolicy> sendNavigationAction(const NavigationAction& action);
    // A link in the page was followed (link activated, main document = url).
    std::optional<NavigationActionPolicy> followLink(const std::string& url);
    void reportProgress(double progress);
    // The page loaded: progress 1, then the delegate's didFinishNavigation.
    void finishNavigation();
    void failNavigation(const Error& error);
    void failProvisionalNavigation(const Error& error);
    // The page calls alert(message); true once the delegate let it go on.
    bool runJavaScriptAlert(const std::string& message);
    // Answers every script from now on (default: no result, no error).
    void setScriptResponder(ScriptResponder responder) { responder_ = std::move(responder); }

    // --- the record ---

    // Every URL given to loadRequest, in order.
    const std::vector<std::string>& requestedLoads() const { return requestedLoads_; }
    // Every script evaluated, in order.
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    // Every policy decision, in order.
    const std::vector<Decision>& decisions() const { return decisions_; }
    const std::vector<std::string>& history() const { return history_; }
    // Number of reload() calls.
    int reloadCount() const { return reloads_; }

  private:
    // Commits an allowed navigation; `historyIndex` is set for back/forward.
    void commit(const NavigationAction& action, std::optional<std::size_t> historyIndex);
    std::optional<NavigationActionPolicy> decide(const NavigationAction& action,
                                                 std::optional<std::size_t> historyIndex);
    void postNavigation(NavigationAction action, std::optional<std::size_t> historyIndex);

    // Weak: tasks on the queue may hold the view (through its delegate).
    std::weak_ptr<MainQueue> mainQueue_;
    std::vector<std::string> history_;
    std::size_t index_ = 0;
    std::vector<std::string> requestedLoads_;
    std::vector<std::string> scripts_;
    std::vector<Decision> decisions_;
    ScriptResponder responder_;
    int reloads_ = 0;
    std::uint64_t navigationGeneration_ = 0;
};

}  // namespace ulvo
