/*
 * Walks a controller tree to find what a screen shows and what can be pressed: presented
 * controllers, the top page, a page's web view and its buttons; it also simulates a
 * pull-to-refresh. Side-menu containers and navigation stacks are looked through. Each found
 * button becomes a ShownButton whose tap closure calls back into the live object. topPage prefers
 * the deepest presented controller that is not a share sheet, falling back to the top of the front
 * stack.
 */
#include "platform/ui/ScreenQuery.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

namespace ulvo {

namespace {

// Depth first: a side menu's left, front and right children, or a stack's pages, then the
// controller's own presented controller, appended before its descendants; for a stack whose page A
// presents B, which presents C, the result is [B, C].
void collectPresented(const std::shared_ptr<ViewController>& controller,
                      std::vector<std::shared_ptr<ViewController>>& out) {
    if (!controller) return;
    if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(controller)) {
        collectPresented(container->leftViewController(), out);
        collectPresented(container->frontViewController(), out);
        collectPresented(container->rightViewController(), out);
    } else if (const auto navigation =
                   std::dynamic_pointer_cast<NavigationController>(controller)) {
        for (const auto& page : navigation->viewControllers())
            collectPresented(page, out);
    }
    if (const auto presented = controller->presentedViewController()) {
        out.push_back(presented);
        collectPresented(presented, out);
    }
}

// Unwraps one level only: a navigation controller yields its top page, any other controller passes
// through unchanged.
std::shared_ptr<ViewController> unwrapStack(std::shared_ptr<ViewController> controller) {
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        return navigation->topViewController();
    }
    return controller;
}

ShownButton shown(const Button& button, std::function<void()> tap) {
    ShownButton out;
    out.image = button.imageName();
    out.title = button.title();
    // The image name wins over the title: with image "close" and title "Done" the name is "close".
    out.name = !out.image.empty() ? out.image : out.title;
    out.enabled = button.isEnabled();
    out.tap = std::move(tap);
    return out;
}

// Declared ahead because collectItem and collectViewButtons call each other.
void collectViewButtons(const std::shared_ptr<View>& view, std::vector<ShownButton>& out);

void collectItem(const std::shared_ptr<BarButtonItem>& item, std::vector<ShownButton>& out) {
    if (!item) return;
    if (const auto& button = item->customView()) {
        // The tap goes through the item, which forwards to its button; the closure's shared_ptr
        // keeps the item alive.
        out.push_back(shown(*button, [item] { item->tap(); }));
    } else if (item->view()) {
        collectViewButtons(item->view(), out);
    } else {
        ShownButton entry;
        entry.name = entry.title = item->title();
        entry.enabled = item->isEnabled();
        entry.tap = [item] { item->tap(); };
        out.push_back(std::move(entry));
    }
}

void collectViewButtons(const std::shared_ptr<View>& view, std::vector<ShownButton>& out) {
    if (!view) return;
    // A matching button is reported and its subviews are still searched; a toolbar contributes its
    // items as well as its subviews.
    if (const auto button = std::dynamic_pointer_cast<Button>(view)) {
        out.push_back(shown(*button, [button] { button->tap(); }));
    }
    if (const auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
        for (const auto& item : toolbar->items())
            collectItem(item, out);
    }
    for (const auto& child : view->subviews())
        collectViewButtons(child, out);
}

}  // namespace

std::vector<std::shared_ptr<ViewController>> presentedControllers(
    const std::shared_ptr<ViewController>& root) {
    std::vector<std::shared_ptr<ViewController>> out;
    collectPresented(root, out);
    return out;
}

std::shared_ptr<ViewController> stackTopPage(const std::shared_ptr<ViewController>& root) {
    if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(root)) {
        return unwrapStack(container->frontViewController());
    }
    return unwrapStack(root);
}

std::shared_ptr<ViewController> topPage(const std::shared_ptr<ViewController>& root) {
    const auto presented = presentedControllers(root);
    for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
        // Share sheets are skipped so that an open sheet does not hide the page beneath it; a
        // presented navigation controller yields its top page.
        if (!std::dynamic_pointer_cast<ShareSheet>(*it)) return unwrapStack(*it);
    }
    return stackTopPage(root);
}

std::shared_ptr<WebView> findWebView(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    // Pre-order search: the first web view found, the view itself before its children, is
    // returned.
    if (auto webView = std::dynamic_pointer_cast<WebView>(view)) return webView;
    for (const auto& child : view->subviews()) {
        if (auto found = findWebView(child)) return found;
    }
    return nullptr;
}

std::shared_ptr<WebView> pageWebView(const std::shared_ptr<ViewController>& page) {
    // Returns null for a page whose view is not loaded, without calling view().
    return page && page->isViewLoaded() ? findWebView(page->view()) : nullptr;
}

bool pullToRefresh(const std::shared_ptr<ViewController>& page) {
    if (!page || !page->isViewLoaded()) return false;
    if (const auto table = page->tableView()) {
        const auto& control = table->refreshControl();
        // Pulls exactly the trigger height, the least distance that passes; false when there is no
        // control or it is already refreshing.
        return control && control->pullAndRelease(control->triggerHeight());
    }
    // Reached only by pages without a table view; a table page without a refresh control never
    // falls back to a web view.
    const auto webView = findWebView(page->view());
    if (!webView || !webView->scrollView().hasPullToRefresh()) return false;
    webView->scrollView().pullToRefresh();
    return true;
}

std::vector<ShownButton> shownButtons(const std::shared_ptr<ViewController>& page) {
    std::vector<ShownButton> out;
    if (!page) return out;
    // Order: the left item, the right items in order, then buttons in the view tree.
    collectItem(page->navigationItem().leftBarButtonItem(), out);
    for (const auto& item : page->navigationItem().rightBarButtonItems())
        collectItem(item, out);
    if (page->isViewLoaded()) collectViewButtons(page->view(), out);
    return out;
}

}  // namespace ulvo
