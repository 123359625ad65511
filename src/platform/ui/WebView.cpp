/*
 * Gives every web view its shared parts: its context, a scroll view sized to the initial frame,
 * and estimated-progress observers that implementations notify through setEstimatedProgress.
 */
#include "platform/ui/WebView.h"

#include <vector>

namespace ulvo {

WebView::WebView(std::shared_ptr<WebContext> context, Rect frame)
    : View(frame),
      context_(std::move(context)),
      scrollView_(std::make_shared<ScrollView>(Rect{{0, 0}, frame.size})) {}

WebView::ObserverId WebView::addProgressObserver(ProgressObserver observer) {
    // Ids count up from 1, so a removed id never matches an observer added later.
    const ObserverId id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void WebView::removeProgressObserver(ObserverId id) {
    if (observers_.erase(id) == 0) {
        throw WebViewException("ObserverNotRegisteredException",
                               "Cannot remove an observer for the key path \"estimatedProgress\" "
                               "because it is not registered as an observer.");
    }
}

void WebView::setEstimatedProgress(double progress) {
    progress_ = progress;
    // An observer may remove itself (or others) while it is told.
    std::vector<ObserverId> ids;
    for (const auto& [id, observer] : observers_)
        ids.push_back(id);
    for (const ObserverId id : ids) {
        const auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        // The observer is copied so the function stays alive even if it erases its own entry while
        // running.
        const auto observer = it->second;
        observer(progress);
    }
}

}  // namespace ulvo
