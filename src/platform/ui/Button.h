// A button with an image (or a title), an enabled state and one action, and
// the bar item that carries a button, any other view or a title in a bar.
// Plain state objects: a screen (headless record or desktop widget) shows
// what they hold. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ulvo {

class Button : public View {
  public:
    using Action = std::function<void()>;

    Button(std::string imageName, Rect frame = {}, Action action = {})
        : View(frame), imageName_(std::move(imageName)), action_(std::move(action)) {}

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setAction(Action action) { action_ = std::move(action); }

    // A touch up inside: runs the action when enabled.
    void tap() const {
        if (enabled_ && action_) action_();
    }

  private:
    std::string imageName_;
    std::string title_;
    Action action_;
    bool enabled_ = true;
};

class BarButtonItem {
  public:
    using Action = Button::Action;

    // An item whose custom view is a button: the button handles its own
    // touches, so the item's own action is never used.
    explicit BarButtonItem(std::shared_ptr<Button> customView)
        : button_(customView), view_(std::move(customView)) {}
    // An item whose custom view is any view (a toolbar of buttons).
    explicit BarButtonItem(std::shared_ptr<View> customView) : view_(std::move(customView)) {}
    // A plain item showing a title; a tap runs the item's action.
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Action action = {});

    // The custom view when it is a button.
    const std::shared_ptr<Button>& customView() const { return button_; }
    // The custom view of any kind.
    const std::shared_ptr<View>& view() const { return view_; }
    const std::string& title() const { return title_; }

    bool isEnabled() const { return button_ ? button_->isEnabled() : enabled_; }
    void setEnabled(bool enabled) {
        if (button_) button_->setEnabled(enabled);
        enabled_ = enabled;
    }
    // Like the platform: an item with a custom view ignores its own action.
    void setAction(Action action) { action_ = std::move(action); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color) { tint_ = color; }

    void tap() const {
        if (button_) {
            button_->tap();
        } else if (!view_ && enabled_ && action_) {
            action_();
        }
    }

  private:
    BarButtonItem() = default;

    std::shared_ptr<Button> button_;
    std::shared_ptr<View> view_;
    std::string title_;
    Action action_;
    bool enabled_ = true;
    std::optional<Color> tint_;
};

inline std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Action action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

}  // namespace ulvo
