/*
 * Sets up the chrome every page shares. viewDidLoad builds the menu button and asks subclasses for
 * the right-hand items. showLeftView toggles the side menu through the container found via the
 * navigation controller.
 */
#include "weather/WZViewController.h"

namespace ulvo {

void WZViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    menuButton_ = std::make_shared<Button>(kMenuButtonImage, Rect{{0, 0}, {50, 34}}, [weakSelf] {
        if (const auto self = std::static_pointer_cast<WZViewController>(weakSelf.lock())) {
            self->showLeftView();
        }
    });
    const auto container = sideMenuContainer();
    // The button is always built and kept, but it is shown only when the container has a left
    // menu.
    if (container && (container->type() & SideMenuContainer::kTypeLeft)) {
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(menuButton_));
    }
    navigationItem().setRightBarButtonItems(createNavigationBarItems());
}

void WZViewController::showLeftView() {
    const auto container = sideMenuContainer();
    if (!container) return;
    if (container->focusedController() == container->leftViewController()) {
        container->showViewController(container->frontViewController());
    } else {
        container->showViewController(container->leftViewController());
    }
}

std::shared_ptr<SideMenuContainer> WZViewController::sideMenuContainer() const {
    const auto navigation = navigationController();
    // Null outside a navigation controller, so callers must check it.
    return navigation ? navigation->sideMenuContainer() : nullptr;
}

}  // namespace ulvo
