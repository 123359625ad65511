/*
 * Acts as a web engine with no page. App-requested navigations are posted to the main queue, and
 * each is decided through the delegate's policy handler. An allowed top-level navigation commits
 * to history_ and index_. followLink and sendNavigationAction decide at once. Progress, finish,
 * failure and alerts go straight to the delegate.
 */
#include "platform/headless/HeadlessWebView.h"

namespace ulvo {

HeadlessWebView::HeadlessWebView(std::shared_ptr<WebContext> context, Rect frame,
                                 std::shared_ptr<MainQueue> mainQueue)
    : WebView(std::move(context), frame), mainQueue_(std::move(mainQueue)) {}

void HeadlessWebView::postNavigation(NavigationAction action,
                                     std::optional<std::size_t> historyIndex) {
    const auto queue = mainQueue_.lock();
    // With the queue gone, nothing is posted and the navigation is never decided.
    if (!queue) return;
    std::weak_ptr<View> weak = weak_from_this();
    // A newer load supersedes one not yet decided, as in the engine: only
    // the last request made before the queue runs goes ahead.
    const std::uint64_t generation = ++navigationGeneration_;
    queue->post([weak, action = std::move(action), historyIndex, generation] {
        if (const auto self = std::static_pointer_cast<HeadlessWebView>(weak.lock())) {
            // Example: loadRequest(a) then loadRequest(b) before the queue runs posts generations
            // 1 and 2. The first task sees 2 and returns, so only b is decided.
            if (generation != self->navigationGeneration_) return;
            self->decide(action, historyIndex);
        }
    });
}

void HeadlessWebView::loadRequest(const std::string& url) {
    requestedLoads_.push_back(url);
    postNavigation({url, url, NavigationType::Other}, std::nullopt);
}

void HeadlessWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    scripts_.push_back(script);
    // The responder answers as the script is evaluated, while the completion waits for the queue.
    // With no completion or no queue, nothing is posted.
    ScriptResult answer = responder_ ? responder_(script) : ScriptResult{};
    const auto queue = mainQueue_.lock();
    if (!completion || !queue) return;
    queue->post([completion = std::move(completion), answer = std::move(answer)] {
        completion(answer.result, answer.error);
    });
}

void HeadlessWebView::goBack() {
    if (!canGoBack()) return;
    // canGoBack guarantees index_ is at least 1. The target index is carried along so the commit
    // moves within history instead of appending.
    const std::string& target = history_[index_ - 1];
    postNavigation({target, target, NavigationType::BackForward}, index_ - 1);
}

void HeadlessWebView::goForward() {
    if (!canGoForward()) return;
    const std::string& target = history_[index_ + 1];
    postNavigation({target, target, NavigationType::BackForward}, index_ + 1);
}

void HeadlessWebView::reload() {
    ++reloads_;
    if (history_.empty()) return;
    postNavigation({url(), url(), NavigationType::Reload}, index_);
}

std::string HeadlessWebView::url() const {
    return history_.empty() ? "" : history_[index_];
}

std::optional<Image> HeadlessWebView::snapshot(std::optional<double> scale) const {
    const Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return Image{"snapshot of " + url(), size, scale.value_or(1), {}};
}

std::optional<NavigationActionPolicy> HeadlessWebView::sendNavigationAction(
    const NavigationAction& action) {
    return decide(action, std::nullopt);
}

std::optional<NavigationActionPolicy> HeadlessWebView::followLink(const std::string& url) {
    return decide({url, url, NavigationType::LinkActivated}, std::nullopt);
}

std::optional<NavigationActionPolicy> HeadlessWebView::decide(
    const NavigationAction& action, std::optional<std::size_t> historyIndex) {
    const auto listener = delegate();
    if (!listener) {
        decisions_.push_back({action, NavigationActionPolicy::Allow});
        commit(action, historyIndex);
        return NavigationActionPolicy::Allow;
    }
    // The handler may come later; it acts once, on its first call.
    auto decided = std::make_shared<std::optional<NavigationActionPolicy>>();
    std::weak_ptr<View> weak = weak_from_this();
    // If the delegate calls the handler before this call returns, decided is already set and is
    // returned. Otherwise nullopt is returned, and the decision is recorded and committed whenever
    // it comes.
    listener->decidePolicyForNavigationAction(
        *this, action, [weak, decided, action, historyIndex](NavigationActionPolicy policy) {
            if (decided->has_value()) return;
            *decided = policy;
            // The handler holds the view only weakly, so a view destroyed before a late decision
            // records nothing.
            const auto self = std::static_pointer_cast<HeadlessWebView>(weak.lock());
            if (!self) return;
            self->decisions_.push_back({action, policy});
            if (policy == NavigationActionPolicy::Allow) self->commit(action, historyIndex);
        });
    return *decided;
}

void HeadlessWebView::commit(const NavigationAction& action,
                             std::optional<std::size_t> historyIndex) {
    // A sub-frame load leaves the page's URL and history alone.
    if (action.url != action.mainDocumentUrl) return;
    // Example: history [a, b, c] at index 2. Going back commits index 1; loading d then cuts
    // history to [a, b] and appends, giving [a, b, d] at index 2.
    if (historyIndex && *historyIndex < history_.size()) {
        index_ = *historyIndex;
    } else {
        if (!history_.empty()) history_.resize(index_ + 1);
        history_.push_back(action.url);
        index_ = history_.size() - 1;
    }
    // Progress restarts at 0.1 as the provisional navigation begins.
    setEstimatedProgress(0.1);
    if (const auto listener = delegate()) listener->didStartProvisionalNavigation(*this);
}

void HeadlessWebView::reportProgress(double progress) {
    setEstimatedProgress(progress);
}

void HeadlessWebView::finishNavigation() {
    setEstimatedProgress(1.0);
    if (const auto listener = delegate()) listener->didFinishNavigation(*this);
}

void HeadlessWebView::failNavigation(const Error& error) {
    if (const auto listener = delegate()) listener->didFailNavigation(*this, error);
}

void HeadlessWebView::failProvisionalNavigation(const Error& error) {
    if (const auto listener = delegate()) listener->didFailProvisionalNavigation(*this, error);
}

bool HeadlessWebView::runJavaScriptAlert(const std::string& message) {
    const auto listener = delegate();
    if (!listener) return true;
    // The alert counts as let go only if the delegate calls the handler before
    // runJavaScriptAlertPanel returns; a later call does not change this result.
    auto released = std::make_shared<bool>(false);
    listener->runJavaScriptAlertPanel(*this, message, [released] { *released = true; });
    return *released;
}

}  // namespace ulvo
