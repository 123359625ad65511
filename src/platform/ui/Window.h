// The application's window: one root controller, made key and visible once
// at launch. The headless platform keeps it as "what the screen shows"; the
// desktop shell renders the root controller's tree in a real window.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

class Window {
  public:
    explicit Window(Rect bounds) : bounds_(bounds) {}
    virtual ~Window() = default;

    const Rect& bounds() const { return bounds_; }
    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    virtual void setRootViewController(std::shared_ptr<ViewController> root) {
        root_ = std::move(root);
    }
    bool isKeyAndVisible() const { return visible_; }
    virtual void makeKeyAndVisible() { visible_ = true; }

    // The global look, set by the application at launch.
    const Appearance& appearance() const { return appearance_; }
    virtual void setAppearance(const Appearance& appearance) { appearance_ = appearance; }

  private:
    Rect bounds_;
    std::shared_ptr<ViewController> root_;
    Appearance appearance_;
    bool visible_ = false;
};

// Makes the window (the headless window by default; the desktop shell
// installs one that opens a real window).
class WindowFactory {
  public:
    virtual ~WindowFactory() = default;
    virtual std::shared_ptr<Window> makeWindow(Rect mainScreenBounds) = 0;
    // The main screen's bounds in points.
    virtual Rect mainScreenBounds() const = 0;
};

}  // namespace ulvo
