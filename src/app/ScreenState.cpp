/*
 * Builds the JSON description of the screen that command answers carry. screenState gathers the
 * navigation stack's front page and depth, the newest presented controller, the side menu's state,
 * and the last alert. It also adds the tracking adapters, the favorites, the window's visibility
 * and the glimr collecting flag, and then lets the host add its own fields. pageState describes
 * one controller: class, title and shown buttons, plus extra fields that depend on its type: a
 * weather web page, a news viewer, a loaded list or a share sheet.
 */
#include "app/ScreenState.h"

#include "app/WZAppDelegate.h"
#include "platform/headless/TableViewRecord.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/SideMenuContainer.h"
#include "weather/NewsWebViewer.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo {

namespace {

Value alertState(const std::vector<std::shared_ptr<Alert>>& alerts) {
    // No alert gives JSON null. Otherwise only the last alert in the list is described.
    if (alerts.empty()) return Value::null();
    const auto& alert = alerts.back();
    Array buttons;
    for (const auto& button : alert->buttons())
        buttons.push_back(Value(button));
    return Value::dict({{"title", alert->title()},
                        {"message", alert->message()},
                        {"buttons", Value(std::move(buttons))}});
}

// The newest presented controller (a stack's top page); sheets included.
std::shared_ptr<ViewController> newestPresented(const std::shared_ptr<ViewController>& root) {
    const auto presented = presentedControllers(root);
    if (presented.empty()) return nullptr;
    // When the newest presented controller is a navigation stack, its top page is what gets
    // described.
    if (const auto stack = std::dynamic_pointer_cast<NavigationController>(presented.back())) {
        return stack->topViewController();
    }
    return presented.back();
}

long long stackDepth(const std::shared_ptr<ViewController>& root) {
    std::shared_ptr<ViewController> front = root;
    // The depth is taken from the side menu's front controller when the root is a container.
    if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(root)) {
        front = container->frontViewController();
    }
    const auto stack = std::dynamic_pointer_cast<NavigationController>(front);
    // A navigation stack counts its controllers, a plain controller counts 1, and no controller
    // counts 0.
    return stack ? static_cast<long long>(stack->viewControllers().size()) : (front ? 1 : 0);
}

}  // namespace

Value pageState(const std::shared_ptr<ViewController>& page) {
    if (!page) return Value::null();
    Dictionary out{{"class", Value(page->className())}, {"title", Value(page->title())}};
    Array buttons;
    for (const auto& button : shownButtons(page)) {
        buttons.push_back(Value::dict({{"name", button.name}, {"enabled", button.enabled}}));
    }
    out.emplace("buttons", Value(std::move(buttons)));
    if (const auto web = std::dynamic_pointer_cast<WZWeatherWebViewController>(page)) {
        out.emplace("url", web->webView() ? web->webView()->url() : std::string());
        out.emplace("webURL", web->webURL());
        // The star field holds the favorite button's current image name, which shows whether the
        // active favorite image is set.
        if (web->favoriteButton()) out.emplace("star", web->favoriteButton()->imageName());
    }
    if (const auto viewer = std::dynamic_pointer_cast<NewsWebViewer>(page)) {
        out.emplace("url", viewer->webView() ? viewer->webView()->url() : std::string());
        if (viewer->backButton()) out.emplace("backEnabled", viewer->backButton()->isEnabled());
        if (viewer->forwardButton()) {
            out.emplace("forwardEnabled", viewer->forwardButton()->isEnabled());
        }
    }
    // The list is reported only for a page whose view is loaded.
    if (const auto table = page->isViewLoaded() ? page->tableView() : nullptr) {
        // Only the "list" entry of recordListPage's result is kept.
        out.emplace("list", recordListPage(*page, *table)["list"]);
    }
    if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(page)) {
        Array items;
        for (const auto& shared : sheet->items()) {
            // Image items cannot be shown as text, so they appear as "(image)".
            items.push_back(shared.kind == ShareItem::Kind::Image ? Value("(image)")
                                                                  : Value(shared.text));
        }
        out.emplace("items", Value(std::move(items)));
    }
    return Value(std::move(out));
}

Value screenState(ControlHost& host) {
    Platform& platform = host.platform();
    const auto root = host.rootViewController();
    Array adapters;
    for (const auto& adapter : WZTrackingManager::defaultManager(platform)->adapters()) {
        adapters.push_back(Value(adapter->adapterIdentifier()));
    }
    Array favorites;
    for (const auto& record :
         WZFavoriteViewController::sharedWZFavoriteManager(platform)->favorites()) {
        favorites.push_back(record);
    }
    const auto app = std::dynamic_pointer_cast<WZAppDelegate>(host.application());
    const auto container = std::dynamic_pointer_cast<SideMenuContainer>(root);
    Dictionary out{
        {"front", pageState(stackTopPage(root))},
        {"depth", stackDepth(root)},
        {"presented", pageState(newestPresented(root))},
        {"menuOpen", container && container->isMenuOpen()},
        {"alert", alertState(host.visibleAlerts())},
        {"adapters", Value(std::move(adapters))},
        {"favorites", Value(std::move(favorites))},
        {"windowVisible", host.windowVisible()},
        {"glimr", app && app->glimr()
                      ? Value::dict({{"collecting", app->glimr()->beaconManager()->isCollecting()}})
                      : Value::null()},
    };
    // The host adds its own fields after all the shared ones are in place.
    host.describe(out);
    return Value(std::move(out));
}

}  // namespace ulvo
