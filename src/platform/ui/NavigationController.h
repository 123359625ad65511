// A stack of pages with a navigation bar; the top page is shown.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

// Only declared here: sideMenuContainer hands back a shared_ptr, which needs no complete type in
// this header.
class SideMenuContainer;

class NavigationController : public ViewController {
  public:
    // The constructor is private, so instances come only from this factory and are always owned by
    // a shared_ptr.
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
    std::string className() const override { return "NavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    // Replaces the whole stack.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated);
    bool lastChangeWasAnimated() const { return lastAnimated_; }
    // The bar is owned through bar_, so the reference stays valid for as long as this controller
    // lives.
    NavigationBar& navigationBar() const { return *bar_; }

    // The side-menu container this navigation controller sits in, if any.
    std::shared_ptr<SideMenuContainer> sideMenuContainer() const { return container_.lock(); }
    void setSideMenuContainer(std::weak_ptr<SideMenuContainer> container) {
        container_ = std::move(container);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

  private:
    NavigationController() = default;
    void adopt(const std::shared_ptr<ViewController>& controller);

    std::vector<std::shared_ptr<ViewController>> stack_;
    // Starts at the origin with the default phone width and the navigation bar height: 375 by 44
    // points.
    std::shared_ptr<NavigationBar> bar_ = std::make_shared<NavigationBar>(
        Rect{{0, 0}, {kDefaultScreenSize.width, kNavigationBarHeight}});
    // Weak: it holds no ownership of the container, and sideMenuContainer returns null once the
    // container is gone.
    std::weak_ptr<SideMenuContainer> container_;
    bool lastAnimated_ = false;
    bool visible_ = false;
};

}  // namespace ulvo
