// Alerts with no screen: records every alert shown and lets a test press a
// button, which closes the alert and tells its delegate.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Alert.h"

namespace ulvo {

class HeadlessAlertPresenter final : public AlertPresenter {
  public:
    void show(std::shared_ptr<Alert> alert) override;

    // Every alert shown, in order.
    const std::vector<std::shared_ptr<Alert>>& shown() const { return shown_; }
    // The alerts still open, oldest first.
    const std::vector<std::shared_ptr<Alert>>& visible() const { return visible_; }
    // Presses button `index` of `alert` (default: the newest open alert).
    // False when there is no such open alert or button.
    bool pressButton(int index, std::shared_ptr<Alert> alert = nullptr);

  private:
    std::vector<std::shared_ptr<Alert>> shown_;
    std::vector<std::shared_ptr<Alert>> visible_;
};

}  // namespace ulvo
