// The page model: a view controller with its navigation item, inside a
// navigation controller, inside the side-menu container. These are plain
// objects the logic drives; the headless platform reads them as "what the
// screen shows", the desktop shell renders them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace ulvo {

class NavigationController;
class TableView;

// What a page puts into the navigation bar.
class NavigationItem {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // Name of an image shown in place of the title (the site logo).
    const std::string& titleImageName() const { return titleImageName_; }
    void setTitleImageName(std::string name) { titleImageName_ = std::move(name); }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const {
        return right_;
    }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
        right_ = std::move(items);
    }
    // A back button shown by the stack ("Tilbake"); empty for the default.
    const std::string& backButtonTitle() const { return backTitle_; }
    void setBackButtonTitle(std::string title) { backTitle_ = std::move(title); }

  private:
    std::string title_;
    std::string titleImageName_;
    std::shared_ptr<BarButtonItem> left_;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
    std::string backTitle_;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
  public:
    virtual ~ViewController() = default;

    // A name for logs and the headless driver ("WZWeatherWebViewController").
    virtual std::string className() const { return "ViewController"; }

    // Loads the page once (runs viewDidLoad the first time).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    // Lifecycle hooks, called by the containers.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    // The page's root view, made on first use at the default screen size.
    const std::shared_ptr<View>& view();
    // The list the page shows over its whole area, if it is a list page.
    virtual std::shared_ptr<TableView> tableView() const { return nullptr; }

    NavigationItem& navigationItem() { return navigationItem_; }
    const NavigationItem& navigationItem() const { return navigationItem_; }
    // The enclosing navigation controller, if any.
    std::shared_ptr<NavigationController> navigationController() const {
        return navigationController_.lock();
    }
    void setNavigationController(std::weak_ptr<NavigationController> controller) {
        navigationController_ = std::move(controller);
    }
    // The controller this one presented modally, and the one presenting it.
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated);
    void dismissViewController(bool animated);
    // Whether this controller's presentation was animated.
    bool wasPresentedAnimated() const { return presentedAnimated_; }

    const std::string& title() const { return navigationItem_.title(); }
    void setTitle(std::string title) { navigationItem_.setTitle(std::move(title)); }

  protected:
    // This controller as its own class, held weakly (for actions and
    // deferred work that must not keep the page alive).
    template <typename T>
    std::weak_ptr<T> weakSelf() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

  private:
    bool viewLoaded_ = false;
    bool presentedAnimated_ = false;
    std::shared_ptr<View> view_;
    NavigationItem navigationItem_;
    std::weak_ptr<NavigationController> navigationController_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
};

}  // namespace ulvo
