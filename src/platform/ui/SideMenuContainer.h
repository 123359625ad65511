// The side-menu container: a front page, and a menu on the left that slides
// in over it. Exactly one of the two has the focus (is shown).
#pragma once

#include <memory>

#include "platform/ui/ViewController.h"

namespace ulvo {

class SideMenuContainer : public ViewController {
  public:
    static constexpr unsigned kTypeLeft = 1;  // bit 0: there is a left controller

    static std::shared_ptr<SideMenuContainer> create(std::shared_ptr<ViewController> front,
                                                     std::shared_ptr<ViewController> left);
    std::string className() const override { return "SideMenuContainer"; }

    unsigned type() const { return left_ ? kTypeLeft : 0; }
    std::shared_ptr<ViewController> frontViewController() const { return front_; }
    std::shared_ptr<ViewController> leftViewController() const { return left_; }
    // An optional panel on the right, revealed like the menu.
    std::shared_ptr<ViewController> rightViewController() const { return right_; }
    void setRightViewController(std::shared_ptr<ViewController> right);
    std::shared_ptr<ViewController> focusedController() const { return focused_; }
    // Replaces the front controller (the focus moves to it when it had it).
    void setFrontViewController(std::shared_ptr<ViewController> front);
    // Gives the focus to the front, the left or the right controller.
    void showViewController(const std::shared_ptr<ViewController>& controller);
    bool isMenuOpen() const { return left_ && focused_ == left_; }

  private:
    SideMenuContainer() = default;
    void attach(const std::shared_ptr<ViewController>& controller);

    std::shared_ptr<ViewController> front_;
    std::shared_ptr<ViewController> left_;
    std::shared_ptr<ViewController> right_;
    std::shared_ptr<ViewController> focused_;
};

}  // namespace ulvo
