// A button with an image (or a title), an enabled state and one action, and
// the bar item that carries a button or an image in a navigation bar.
// Plain state objects: a screen (headless record or desktop widget) shows
// what they hold. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

class Button {
  public:
    using Action = std::function<void()>;

    Button(std::string imageName, Rect frame = {}, Action action = {})
        : imageName_(std::move(imageName)), frame_(frame), action_(std::move(action)) {}

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Rect& frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    void setAction(Action action) { action_ = std::move(action); }

    // A touch up inside: runs the action when enabled.
    void tap() const {
        if (enabled_ && action_) action_();
    }

  private:
    std::string imageName_;
    std::string title_;
    Rect frame_;
    Action action_;
    bool enabled_ = true;
};

class BarButtonItem {
  public:
    // An item whose custom view is a button.
    explicit BarButtonItem(std::shared_ptr<Button> customView) : button_(std::move(customView)) {}

    const std::shared_ptr<Button>& customView() const { return button_; }
    bool isEnabled() const { return button_->isEnabled(); }
    void setEnabled(bool enabled) { button_->setEnabled(enabled); }
    void tap() const { button_->tap(); }

  private:
    std::shared_ptr<Button> button_;
};

}  // namespace ulvo
