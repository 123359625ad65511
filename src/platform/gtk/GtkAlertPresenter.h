// Alerts in the desktop window: shown as cards over the page, in the order
// they came; a button press closes the card and tells the alert's delegate.
// The bookkeeping is the headless presenter's; this one tells the shell when
// the alerts on screen change. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/ui/Alert.h"

namespace ulvo {

class GtkAlertPresenter final : public AlertPresenter {
  public:
    explicit GtkAlertPresenter(std::function<void()> changed) : changed_(std::move(changed)) {}

    void show(std::shared_ptr<Alert> alert) override;
    // The alerts on screen, oldest first, and every alert shown so far.
    const std::vector<std::shared_ptr<Alert>>& visible() const { return alerts_.visible(); }
    const std::vector<std::shared_ptr<Alert>>& shown() const { return alerts_.shown(); }
    // The user pressed button `index` of `alert` (default: the newest).
    bool pressButton(int index, std::shared_ptr<Alert> alert = nullptr);

  private:
    HeadlessAlertPresenter alerts_;
    std::function<void()> changed_;
};

}  // namespace ulvo
