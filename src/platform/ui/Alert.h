// A simple alert: a title, a message and buttons, shown over everything; a
// button press goes to the alert's delegate. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ulvo {

class Alert;

class AlertDelegate {
  public:
    virtual ~AlertDelegate() = default;
    virtual void alertClickedButtonAtIndex(Alert& alert, int buttonIndex) = 0;
};

class Alert {
  public:
    // `buttons[0]` is the cancel button (index 0); the others follow in order.
    Alert(std::string title, std::string message, std::vector<std::string> buttons,
          std::weak_ptr<AlertDelegate> delegate = {})
        : title_(std::move(title)),
          message_(std::move(message)),
          buttons_(std::move(buttons)),
          delegate_(std::move(delegate)) {}

    // Empty: no title.
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttons() const { return buttons_; }
    std::shared_ptr<AlertDelegate> delegate() const { return delegate_.lock(); }

  private:
    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    std::weak_ptr<AlertDelegate> delegate_;
};

// Shows alerts; a press of any button closes the alert and then tells its
// delegate.
class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    virtual void show(std::shared_ptr<Alert> alert) = 0;
};

}  // namespace ulvo
