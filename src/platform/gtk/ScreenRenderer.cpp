/*
 * Turns the view-controller tree into one GTK overlay on each sync: the root controller becomes
 * the overlay's main child, and each presented controller and each visible alert is laid over it.
 * Rendering dispatches by controller kind. Side-menu containers and plain pages are built here;
 * navigation stacks, lists and cards go to the sibling renderers, and all of them take widgets
 * from the one cache, kept per model object and role. sync stores the root, the appearance and the
 * presented list, which frontPage, navigation rendering and closePresentedPage read until the next
 * sync.
 */
#include "platform/gtk/ScreenRenderer.h"

#include <gtk/gtk.h>

#include "platform/gtk/FrameBox.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/WidgetTree.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/SideMenuContainer.h"

namespace ulvo {

namespace {

// Width in pixels asked for each side panel, left or right; its height is left unset.
constexpr int kMenuWidth = 280;
// The title of a presented page's close button.
constexpr const char* kCloseTitle = "Lukk";

// Reveals the revealer's child once it is on screen.
void revealWhenShown(GtkWidget* revealer) {
    // The extra reference keeps the revealer alive until the idle callback has run, even if a sync
    // drops it from the cache first; g_object_unref, passed as the destroy notify, releases it
    // after the single run that G_SOURCE_REMOVE allows.
    GtkWidget* ref = GTK_WIDGET(g_object_ref(revealer));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            // Deferred to idle so the revealer is first shown hidden; turning reveal-child on
            // afterwards plays the slide instead of showing the child at once.
            gtk_revealer_set_reveal_child(GTK_REVEALER(data), TRUE);
            return G_SOURCE_REMOVE;
        },
        ref, g_object_unref);
}

void setRevealerChild(GtkWidget* revealer, GtkWidget* content) {
    // The swap is skipped when the content is already the child, so a sync that changed nothing
    // does not take the widget out and put it back. detachWidget comes first because a GTK widget
    // has one parent only, and the cached content may still sit in another container.
    if (gtk_revealer_get_child(GTK_REVEALER(revealer)) != content) {
        detachWidget(content);
        gtk_revealer_set_child(GTK_REVEALER(revealer), content);
    }
}

// Where the side menu opens: under the front page's bar, so that the menu
// button there stays in reach and closes it again.
int frontBarHeight(const WidgetCache& cache, const SideMenuContainer& container) {
    const auto front = container.frontViewController();
    // Zero when there is no front controller or its bar has not been made. gtk_widget_get_height
    // gives the last allocated height, so before the first layout this is zero too and the menu
    // starts at the top.
    GtkWidget* bar = front ? cache.find(front.get(), WidgetRole::Bar) : nullptr;
    return bar ? gtk_widget_get_height(bar) : 0;
}

}  // namespace

// Members are built in declaration order, so cache_ and views_ exist before the renderers that use
// them. The navigation renderer renders its pages through renderController, so a page in a stack
// may itself be a side menu or another stack.
ScreenRenderer::ScreenRenderer(std::function<void()> requestSync,
                               std::shared_ptr<GtkAlertPresenter> alerts)
    : requestSync_(std::move(requestSync)),
      alerts_(std::move(alerts)),
      views_(cache_, requestSync_),
      navigation_(
          cache_, views_, requestSync_,
          [this](const std::shared_ptr<ViewController>& page) { return renderController(page); }),
      tables_(cache_, views_, requestSync_),
      cards_(cache_, alerts_, requestSync_) {
    installShellStyle();
    root_ = gtk_overlay_new();
    // gtk_overlay_new returns a floating reference; sinking it makes the renderer the owner, so
    // the root survives being added to or taken out of a window until the destructor's unref.
    g_object_ref_sink(root_);
}

ScreenRenderer::~ScreenRenderer() {
    cache_.clear();
    g_object_unref(root_);
}

void ScreenRenderer::sync(const std::shared_ptr<ViewController>& rootController,
                          const Appearance& appearance) {
    // Kept for frontPage and for renderController, which passes appearance_ to navigation stacks
    // during this walk.
    rootController_ = rootController;
    appearance_ = appearance;
    // Every widget asked of the cache between beginSync and dropUnused counts as in use;
    // dropUnused then removes those of model objects this walk did not reach.
    cache_.beginSync();

    GtkWidget* main = rootController ? renderController(rootController) : nullptr;
    std::vector<GtkWidget*> overlays;
    // Kept after the sync so that closePresentedPage acts on what is on screen. Alerts follow the
    // presented pages in the overlay list.
    presented_ = presentedControllers(rootController);
    for (const auto& presented : presented_)
        overlays.push_back(renderPresented(presented));
    if (alerts_) {
        for (const auto& alert : alerts_->visible())
            overlays.push_back(cards_.renderAlert(alert));
    }
    setOverlayChildren(root_, main, overlays);
    cache_.dropUnused();
}

GtkWidget* ScreenRenderer::renderController(const std::shared_ptr<ViewController>& controller) {
    // The tests run in this order: a side-menu container, then a navigation stack; anything else
    // is rendered as a single page.
    if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(controller)) {
        return renderSideMenu(container);
    }
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        return navigation_.render(navigation, appearance_);
    }
    return renderPage(controller);
}

GtkWidget* ScreenRenderer::renderPresented(const std::shared_ptr<ViewController>& presented) {
    // Share sheets are cards and get no sliding revealer.
    if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(presented)) {
        return cards_.renderShareSheet(sheet);
    }
    // Set by widgetFor only when it builds a new revealer, so the slide starts once per
    // presentation and later syncs leave a shown revealer alone.
    bool created = false;
    GtkWidget* revealer = cache_.widgetFor(
        presented, presented.get(), WidgetRole::Presented,
        [] {
            GtkWidget* widget = gtk_revealer_new();
            gtk_revealer_set_transition_type(GTK_REVEALER(widget),
                                             GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
            gtk_revealer_set_transition_duration(GTK_REVEALER(widget), 250);
            return widget;
        },
        &created);
    setRevealerChild(revealer, renderController(presented));
    // A page presented without animation gets no transition, so the idle reveal shows it at once;
    // the type then stays none for the life of this revealer.
    if (!presented->wasPresentedAnimated()) {
        gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
    }
    // Slides in once it is on screen.
    if (created) revealWhenShown(revealer);
    return revealer;
}

GtkWidget* ScreenRenderer::renderSideMenu(const std::shared_ptr<SideMenuContainer>& container) {
    GtkWidget* overlay =
        cache_.widgetFor(container, container.get(), WidgetRole::Main, newFillingOverlay);
    const auto front = container->frontViewController();
    // The front page is rendered before the scrim and the panels so that its bar is already in the
    // cache when frontBarHeight looks it up.
    GtkWidget* frontWidget = front ? renderController(front) : nullptr;
    std::vector<GtkWidget*> overlays;
    overlays.push_back(renderMenuScrim(container));
    if (const auto left = container->leftViewController()) {
        overlays.push_back(renderMenuPanel(container, left, WidgetRole::LeftPanel, true));
    }
    if (const auto right = container->rightViewController()) {
        overlays.push_back(renderMenuPanel(container, right, WidgetRole::RightPanel, false));
    }
    setOverlayChildren(overlay, frontWidget, overlays);
    return overlay;
}

GtkWidget* ScreenRenderer::renderMenuScrim(const std::shared_ptr<SideMenuContainer>& container) {
    // Weak so the click handler does not hold the container alive; once the container is gone, a
    // click only asks for a sync.
    const std::weak_ptr<SideMenuContainer> weak = container;
    GtkWidget* scrim =
        cache_.widgetFor(container, container.get(), WidgetRole::Scrim, [this, weak] {
            GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_add_css_class(widget, "ulvo-scrim");
            GtkGesture* click = gtk_gesture_click_new();
            connectSignal<void(int, double, double)>(
                click, "released", [this, weak](int, double, double) {
                    // A click beside the open menu brings the front page back.
                    if (const auto self = weak.lock())
                        self->showViewController(self->frontViewController());
                    requestSync_();
                });
            gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
            return widget;
        });
    // Open means some controller has the focus and it is not the front one, for example the left
    // panel after the menu button. With no focus at all, the scrim stays hidden.
    const bool open = container->focusedController() &&
                      container->focusedController() != container->frontViewController();
    gtk_widget_set_visible(scrim, open);
    gtk_widget_set_margin_top(scrim, frontBarHeight(cache_, *container));
    return scrim;
}

GtkWidget* ScreenRenderer::renderMenuPanel(const std::shared_ptr<SideMenuContainer>& container,
                                           const std::shared_ptr<ViewController>& side,
                                           WidgetRole role, bool left) {
    // A left panel sits at the start edge and slides in to the right; a right panel sits at the
    // end edge and slides in to the left.
    GtkWidget* revealer = cache_.widgetFor(container, container.get(), role, [left] {
        GtkWidget* widget = gtk_revealer_new();
        gtk_revealer_set_transition_type(GTK_REVEALER(widget),
                                         left ? GTK_REVEALER_TRANSITION_TYPE_SLIDE_RIGHT
                                              : GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
        gtk_widget_set_halign(widget, left ? GTK_ALIGN_START : GTK_ALIGN_END);
        gtk_widget_set_size_request(widget, kMenuWidth, -1);
        return widget;
    });
    const bool shown = container->focusedController() == side;
    // A panel's widgets are made the first time it comes out, not at
    // launch, where only the front page is seen; once made they are kept.
    if (shown || gtk_revealer_get_child(GTK_REVEALER(revealer))) {
        setRevealerChild(revealer, renderController(side));
    }
    gtk_widget_set_margin_top(revealer, frontBarHeight(cache_, *container));
    // Set on every sync, so a change of focus slides the panel in or out; the child stays in place
    // while the panel is hidden.
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), shown);
    // The panel's shadow only while it is out.
    if (shown) {
        gtk_widget_add_css_class(revealer, "ulvo-menu-panel");
    } else {
        gtk_widget_remove_css_class(revealer, "ulvo-menu-panel");
    }
    // A hidden panel takes no clicks.
    gtk_widget_set_can_target(revealer, shown);
    return revealer;
}

GtkWidget* ScreenRenderer::renderPage(const std::shared_ptr<ViewController>& page) {
    GtkWidget* overlay = cache_.widgetFor(page, page.get(), WidgetRole::Page, newFillingOverlay);
    GtkWidget* content = nullptr;
    // Until the page has loaded its view, an empty box stands in, cached under its own role so
    // each sync reuses it.
    if (!page->isViewLoaded()) {
        content = cache_.widgetFor(page, page.get(), WidgetRole::Main,
                                   [] { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); });
    } else if (const auto table = page->tableView()) {
        content = tables_.render(table);
    } else {
        // The refresh spinner shows while the first web view in the page's tree is refreshing;
        // with no web view the flag is false.
        const auto webView = findWebView(page->view());
        content = views_.withRefreshSpinner(page, views_.render(page->view()),
                                            webView && webView->scrollView().isRefreshing());
    }
    setOverlayChildren(overlay, content, {});
    return overlay;
}

std::shared_ptr<ViewController> ScreenRenderer::frontPage() const {
    return topPage(rootController_);
}

bool ScreenRenderer::refreshFrontPage() {
    return pullToRefresh(frontPage());
}

bool ScreenRenderer::closePresentedPage() {
    // presented_ is the list from the last sync, so this acts on what the user sees.
    if (presented_.empty()) return false;
    const auto top = presented_.back();
    if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(top)) {
        chooseShareChannel(sheet, std::nullopt);
        return true;
    }
    std::shared_ptr<ViewController> page = top;
    // For a presented navigation stack, the close button is looked for on the stack's top page.
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(page)) {
        page = navigation->topViewController();
    }
    // The page's own close button, so that what it does on closing happens.
    if (page) {
        const NavigationItem& item = page->navigationItem();
        // Right items are searched first, then the left one; the first enabled item titled
        // kCloseTitle is tapped, and disabled ones are passed over.
        std::vector<std::shared_ptr<BarButtonItem>> items = item.rightBarButtonItems();
        if (item.leftBarButtonItem()) items.push_back(item.leftBarButtonItem());
        for (const auto& candidate : items) {
            if (candidate && candidate->title() == kCloseTitle && candidate->isEnabled()) {
                candidate->tap();
                requestSync_();
                return true;
            }
        }
    }
    // Used when the page has no usable close button: the presenting controller dismisses with
    // animation. A top with no presenter gives false.
    if (const auto presenting = top->presentingViewController()) {
        presenting->dismissViewController(true);
        requestSync_();
        return true;
    }
    return false;
}

std::shared_ptr<WebView> ScreenRenderer::frontWebView() const {
    return pageWebView(frontPage());
}

}  // namespace ulvo
