// A rectangle on screen with children: the base of everything a page shows
// (buttons, bars, image views, web views). A plain state object: the headless
// platform reads it as "what the screen shows", the desktop shell renders it.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ulvo {

class View : public std::enable_shared_from_this<View> {
  public:
    explicit View(Rect frame = {}) : frame_(frame) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // In the superview's coordinates.
    const Rect& frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    // The frame's size at the origin.
    Rect bounds() const { return {{0, 0}, frame_.size}; }

    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Absent: no background of its own (the platform's default).
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color) { background_ = color; }

    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    // Puts `view` in front of the other subviews, taking it from its old
    // superview first.
    void addSubview(const std::shared_ptr<View>& view);
    void removeFromSuperview();

  private:
    Rect frame_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    std::optional<Color> background_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
};

}  // namespace ulvo
