/*
 * Drives the page lifecycle for three kinds of controller. A plain controller loads once and can
 * present one other controller modally. A navigation controller keeps a stack and passes hooks to
 * its top page. A side-menu container holds a front, a left and a right controller and tracks
 * which one has focus. Ownership runs downward through shared pointers, while children reach their
 * navigation controller or presenter through weak back-links set here. Hooks are called
 * synchronously, each will-hook before its did-hook.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuContainer.h"

namespace ulvo {

void ViewController::loadViewIfNeeded() {
    // The flag is set before viewDidLoad runs, so a nested call made from inside the hook does not
    // run it a second time.
    if (viewLoaded_) return;
    viewLoaded_ = true;
    viewDidLoad();
}

const std::shared_ptr<View>& ViewController::view() {
    // Making the view does not load the page, because viewDidLoad runs only through
    // loadViewIfNeeded.
    if (!view_) view_ = std::make_shared<View>(Rect{{0, 0}, kDefaultScreenSize});
    return view_;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated) {
    if (!controller) return;
    // Only one presented controller is kept, so an earlier one is dismissed first, without
    // animation.
    if (presented_) dismissViewController(false);
    controller->presenting_ = weak_from_this();
    controller->presentedAnimated_ = animated;
    presented_ = controller;
    controller->loadViewIfNeeded();
    controller->viewWillAppear(animated);
    controller->viewDidAppear(animated);
}

void ViewController::dismissViewController(bool animated) {
    // Called on the presented controller (or a page inside it), it asks
    // the presenter.
    if (!presented_) {
        // Forwarding stops at the first controller that has something presented. With no presenter
        // and no navigation controller, the call does nothing.
        if (const auto presenter = presenting_.lock()) {
            presenter->dismissViewController(animated);
        } else if (const auto navigation = navigationController()) {
            navigation->dismissViewController(animated);
        }
        return;
    }
    auto controller = std::move(presented_);
    presented_.reset();
    controller->viewWillDisappear(animated);
    controller->viewDidDisappear(animated);
    controller->presenting_.reset();
}

std::shared_ptr<NavigationController> NavigationController::create(
    std::shared_ptr<ViewController> root) {
    // The controller must already be owned by a shared pointer before setViewControllers runs,
    // because adopt calls shared_from_this.
    auto controller = std::shared_ptr<NavigationController>(new NavigationController());
    if (root) controller->setViewControllers({std::move(root)}, false);
    return controller;
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    controller->setNavigationController(
        std::static_pointer_cast<NavigationController>(shared_from_this()));
}

void NavigationController::viewDidLoad() {
    // Pages load lazily, once their stack is on screen: by then the stack
    // sits in its container, which the pages' set-up looks at.
    if (const auto top = topViewController()) top->loadViewIfNeeded();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated) {
    if (!controller) return;
    lastAnimated_ = animated;
    // Hook order follows a transition: the old top gets will-disappear, the new page gets
    // will-appear, the stack changes, and then both did-hooks run. None of these run while the
    // stack is off screen.
    const auto previous = topViewController();
    adopt(controller);
    // A pushed page is loaded now only if the stack has loaded. Otherwise the stack's viewDidLoad
    // later loads whichever page is on top at that time.
    if (isViewLoaded()) controller->loadViewIfNeeded();
    if (visible_ && previous) previous->viewWillDisappear(animated);
    if (visible_) controller->viewWillAppear(animated);
    stack_.push_back(controller);
    if (visible_ && previous) previous->viewDidDisappear(animated);
    if (visible_) controller->viewDidAppear(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root page is never popped, and a null result tells the caller that nothing changed.
    if (stack_.size() < 2) return nullptr;
    lastAnimated_ = animated;
    auto leaving = stack_.back();
    if (visible_) leaving->viewWillDisappear(animated);
    stack_.pop_back();
    if (isViewLoaded()) stack_.back()->loadViewIfNeeded();
    if (visible_) stack_.back()->viewWillAppear(animated);
    if (visible_) leaving->viewDidDisappear(animated);
    if (visible_) stack_.back()->viewDidAppear(animated);
    return leaving;
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    lastAnimated_ = animated;
    const auto previous = topViewController();
    for (const auto& controller : controllers)
        adopt(controller);
    const auto next = controllers.empty() ? nullptr : controllers.back();
    if (next && isViewLoaded()) next->loadViewIfNeeded();
    // Hooks run only when the top page changes. Replacing [A, B] with [C, B] keeps B on top and
    // calls none, while an empty list gives the old top its disappear hooks.
    const bool changed = previous != next;
    if (visible_ && changed && previous) previous->viewWillDisappear(animated);
    if (visible_ && changed && next) next->viewWillAppear(animated);
    stack_ = std::move(controllers);
    if (visible_ && changed && previous) previous->viewDidDisappear(animated);
    if (visible_ && changed && next) next->viewDidAppear(animated);
}

void NavigationController::viewWillAppear(bool animated) {
    if (const auto top = topViewController()) top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
    // visible_ becomes true only once the stack has appeared, so a push made between will-appear
    // and did-appear runs no hooks.
    visible_ = true;
    if (const auto top = topViewController()) top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
    if (const auto top = topViewController()) top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
    visible_ = false;
    if (const auto top = topViewController()) top->viewDidDisappear(animated);
}

std::shared_ptr<SideMenuContainer> SideMenuContainer::create(std::shared_ptr<ViewController> front,
                                                             std::shared_ptr<ViewController> left) {
    // The left controller is attached and loaded before the front. Focus is set to the front here
    // because setFrontViewController moves focus only when it was already on the old front.
    auto container = std::shared_ptr<SideMenuContainer>(new SideMenuContainer());
    container->left_ = std::move(left);
    container->attach(container->left_);
    if (container->left_) container->left_->loadViewIfNeeded();
    container->setFrontViewController(std::move(front));
    container->focused_ = container->front_;
    return container;
}

void SideMenuContainer::attach(const std::shared_ptr<ViewController>& controller) {
    // Only navigation controllers get a link back to the container; other controllers and null are
    // passed over.
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        navigation->setSideMenuContainer(
            std::static_pointer_cast<SideMenuContainer>(shared_from_this()));
    }
}

void SideMenuContainer::setFrontViewController(std::shared_ptr<ViewController> front) {
    // If focus was on the old front, it moves to the new one.
    const bool hadFocus = focused_ && focused_ == front_;
    if (front_ && front_ != front && front_->isViewLoaded()) {
        front_->viewWillDisappear(false);
        front_->viewDidDisappear(false);
    }
    const bool changed = front_ != front;
    front_ = std::move(front);
    if (hadFocus) focused_ = front_;
    if (!front_) return;
    attach(front_);
    // Setting the same front again still loads it but runs no appear hooks.
    front_->loadViewIfNeeded();
    if (changed) {
        front_->viewWillAppear(false);
        front_->viewDidAppear(false);
    }
}

void SideMenuContainer::setRightViewController(std::shared_ptr<ViewController> right) {
    // If the outgoing right controller had focus, focus falls back to the front. The outgoing
    // controller gets no disappear hooks.
    if (focused_ && focused_ == right_) focused_ = front_;
    right_ = std::move(right);
    attach(right_);
    if (right_) right_->loadViewIfNeeded();
}

void SideMenuContainer::showViewController(const std::shared_ptr<ViewController>& controller) {
    // Null, or any controller other than the three held here, leaves focus unchanged.
    if (controller && (controller == front_ || controller == left_ || controller == right_)) {
        focused_ = controller;
    }
}

}  // namespace ulvo
