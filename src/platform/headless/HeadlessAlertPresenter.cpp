/*
 * Records each shown alert twice, once in the permanent list and once in the open list;
 * pressButton shrinks only the open list and then tells the delegate.
 */
#include "platform/headless/HeadlessAlertPresenter.h"

#include <algorithm>

namespace ulvo {

void HeadlessAlertPresenter::show(std::shared_ptr<Alert> alert) {
    if (!alert) return;
    shown_.push_back(alert);
    visible_.push_back(std::move(alert));
}

bool HeadlessAlertPresenter::pressButton(int index, std::shared_ptr<Alert> alert) {
    if (!alert && !visible_.empty()) alert = visible_.back();
    const auto it = std::find(visible_.begin(), visible_.end(), alert);
    if (it == visible_.end()) return false;
    if (index < 0 || index >= static_cast<int>(alert->buttons().size())) return false;
    // The alert leaves the open list before the delegate runs, so an alert the delegate shows next
    // becomes the newest open one.
    visible_.erase(it);
    if (const auto delegate = alert->delegate()) delegate->alertClickedButtonAtIndex(*alert, index);
    return true;
}

}  // namespace ulvo
