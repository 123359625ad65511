// Base class of every page: puts the menu button into the navigation bar
// (when the page sits in a side-menu container with a menu) and the page's
// own buttons on the right.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

class WZViewController : public ViewController {
  public:
    static constexpr const char* kMenuButtonImage = "reveal_menu_icon_portrait";

    std::string className() const override { return "WZViewController"; }
    void viewDidLoad() override;

    // The right-hand bar items; pages override.
    virtual std::vector<std::shared_ptr<BarButtonItem>> createNavigationBarItems() { return {}; }
    // The menu button's action: closes the menu when it is open, else opens it.
    virtual void showLeftView();

    const std::shared_ptr<Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<Button>& favoriteButton() const { return favoriteButton_; }
    // The favourite star, when the screen layout has one.
    virtual void setFavoriteButton(std::shared_ptr<Button> button) {
        favoriteButton_ = std::move(button);
    }

    // The side-menu container around this page's navigation controller.
    std::shared_ptr<SideMenuContainer> sideMenuContainer() const;

  private:
    std::shared_ptr<Button> menuButton_;
    std::shared_ptr<Button> favoriteButton_;
};

}  // namespace ulvo
