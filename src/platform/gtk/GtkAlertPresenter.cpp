/*
 * Passes alerts to the headless presenter's bookkeeping and calls the change callback whenever the
 * visible alerts may have changed.
 */
#include "platform/gtk/GtkAlertPresenter.h"

namespace ulvo {

void GtkAlertPresenter::show(std::shared_ptr<Alert> alert) {
    alerts_.show(std::move(alert));
    if (changed_) changed_();
}

// Calls the callback only when a button was really pressed.
bool GtkAlertPresenter::pressButton(int index, std::shared_ptr<Alert> alert) {
    const bool pressed = alerts_.pressButton(index, std::move(alert));
    if (pressed && changed_) changed_();
    return pressed;
}

}  // namespace ulvo
