#include "platform/gtk/ScreenRenderer.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/gtk/FrameBox.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ShareChannels.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/Toolbar.h"

namespace ulvo {

namespace {

enum Role {
    kRoot,
    kMain,
    kLeftPanel,
    kRightPanel,
    kScrim,
    kStack,
    kBar,
    kBarBox,
    kBarStart,
    kBarEnd,
    kBack,
    kTitle,
    kPage,
    kSpinner,
    kTable,
    kTableContent,
    kTableOverlay,
    kCell,
    kCellContent,
    kCellText,
    kCellDetail,
    kCellEdit,
    kCellBackground,
    kCellImage,
    kRefreshBox,
    kPresented,
    kCard,
};

constexpr int kMenuWidth = 280;
// The home page's position button, and what it says while it cannot be used.
constexpr const char* kPinImage = "icon_pin";
constexpr const char* kPinUnavailable =
    "Min posisjon: ingen posisjon ennå. Velg et sted under Hovedmeny \u2192 Innstillinger.";
// The title of a presented page's close button.
constexpr const char* kCloseTitle = "Lukk";
// The width rows are laid out in; they span whatever width the list has.
constexpr double kRowsModelWidth = 100;

// Makes a GTK button whose click taps `model` (a button or a bar item), then
// asks for a sync.
template <typename Tappable>
std::function<GtkWidget*()> tapButtonFactory(const std::shared_ptr<Tappable>& model,
                                             std::function<void()> requestSync) {
    const std::weak_ptr<Tappable> weak = model;
    return [weak, requestSync] {
        GtkWidget* made = gtk_button_new();
        connectSignal<void()>(made, "clicked", [weak, requestSync] {
            if (const auto self = weak.lock()) self->tap();
            requestSync();
        });
        return made;
    };
}

// The pull-to-refresh indicator, above the page while it refreshes.
GtkWidget* newRefreshSpinner() {
    GtkWidget* widget = gtk_spinner_new();
    gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(widget, 8);
    gtk_widget_set_margin_bottom(widget, 8);
    gtk_widget_set_size_request(widget, 24, 24);
    gtk_spinner_start(GTK_SPINNER(widget));
    return widget;
}

GtkWidget* newFillingOverlay() {
    GtkWidget* widget = gtk_overlay_new();
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    return widget;
}

// A card over a dimmed window (alerts, the share sheet): the scrim, with the
// card to fill in `card`.
GtkWidget* newCard(GtkAlign valign, GtkWidget** card) {
    GtkWidget* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(scrim, "ulvo-scrim");
    *card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_add_css_class(*card, "ulvo-card");
    gtk_widget_set_valign(*card, valign);
    gtk_widget_set_vexpand(*card, TRUE);
    gtk_box_append(GTK_BOX(scrim), *card);
    return scrim;
}

// Sets the overlay's main child and its overlays (back to front), leaving
// what is already in place.
void setOverlayChildren(GtkWidget* overlay, GtkWidget* child,
                        const std::vector<GtkWidget*>& overlays) {
    if (gtk_overlay_get_child(GTK_OVERLAY(overlay)) != child) {
        if (child) detachWidget(child);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), child);
    }
    std::vector<GtkWidget*> current;
    for (GtkWidget* widget = gtk_widget_get_first_child(overlay); widget;
         widget = gtk_widget_get_next_sibling(widget)) {
        if (widget != child) current.push_back(widget);
    }
    if (current == overlays) return;
    for (GtkWidget* widget : current)
        gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), widget);
    for (GtkWidget* widget : overlays) {
        detachWidget(widget);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
    }
}

// Makes `children` the box's children, in order.
void setBoxChildren(GtkWidget* box, const std::vector<GtkWidget*>& children) {
    std::vector<GtkWidget*> current;
    for (GtkWidget* widget = gtk_widget_get_first_child(box); widget;
         widget = gtk_widget_get_next_sibling(widget)) {
        current.push_back(widget);
    }
    if (current == children) return;
    for (GtkWidget* widget : current)
        gtk_box_remove(GTK_BOX(box), widget);
    for (GtkWidget* widget : children) {
        detachWidget(widget);
        gtk_box_append(GTK_BOX(box), widget);
    }
}

void setLabelText(GtkWidget* label, const std::string& text) {
    if (text != gtk_label_get_text(GTK_LABEL(label)))
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// What a picture shows, so it is only set again when that changes.
bool sourceChanged(GtkWidget* widget, const std::string& source) {
    const char* old = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "ulvo-source"));
    if (old && source == old) return false;
    g_object_set_data_full(G_OBJECT(widget), "ulvo-source", g_strdup(source.c_str()), g_free);
    return true;
}

void applyViewState(GtkWidget* widget, const View& view) {
    gtk_widget_set_visible(widget, !view.isHidden());
    gtk_widget_set_opacity(widget, std::clamp(view.alpha(), 0.0, 1.0));
}

}  // namespace

ScreenRenderer::ScreenRenderer(std::function<void()> requestSync,
                               std::shared_ptr<GtkAlertPresenter> alerts)
    : requestSync_(std::move(requestSync)),
      alerts_(std::move(alerts)),
      shareFolder_(defaultShareFolder()) {
    installShellStyle();
    root_ = gtk_overlay_new();
    g_object_ref_sink(root_);
}

ScreenRenderer::~ScreenRenderer() {
    for (auto& [key, entry] : cache_) {
        detachWidget(entry.widget);
        g_object_unref(entry.widget);
    }
    g_object_unref(root_);
}

GtkWidget* ScreenRenderer::widgetFor(const std::shared_ptr<const void>& model, const void* object,
                                     int role, const std::function<GtkWidget*()>& make,
                                     bool* created) {
    auto& entry = cache_[Key{object, role}];
    if (created) *created = entry.widget == nullptr;
    if (!entry.widget) {
        entry.widget = make();
        g_object_ref_sink(entry.widget);
        entry.model = model;
    }
    entry.used = true;
    return entry.widget;
}

void ScreenRenderer::sync(const std::shared_ptr<ViewController>& rootController,
                          const Appearance& appearance) {
    rootController_ = rootController;
    appearance_ = appearance;
    for (auto& [key, entry] : cache_)
        entry.used = false;

    GtkWidget* main = rootController ? renderController(rootController) : nullptr;
    std::vector<GtkWidget*> overlays;
    presented_ = presentedControllers(rootController);
    for (const auto& presented : presented_) {
        if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(presented)) {
            overlays.push_back(renderShareSheet(sheet));
            continue;
        }
        bool created = false;
        GtkWidget* revealer = widgetFor(
            presented, presented.get(), kPresented,
            [] {
                GtkWidget* widget = gtk_revealer_new();
                gtk_revealer_set_transition_type(GTK_REVEALER(widget),
                                                 GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
                gtk_revealer_set_transition_duration(GTK_REVEALER(widget), 250);
                return widget;
            },
            &created);
        GtkWidget* content = renderController(presented);
        if (gtk_revealer_get_child(GTK_REVEALER(revealer)) != content) {
            detachWidget(content);
            gtk_revealer_set_child(GTK_REVEALER(revealer), content);
        }
        if (!presented->wasPresentedAnimated()) {
            gtk_revealer_set_transition_type(GTK_REVEALER(revealer),
                                             GTK_REVEALER_TRANSITION_TYPE_NONE);
        }
        overlays.push_back(revealer);
        if (created) {
            // Slides in once it is on screen.
            GtkWidget* ref = GTK_WIDGET(g_object_ref(revealer));
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                [](gpointer data) {
                    gtk_revealer_set_reveal_child(GTK_REVEALER(data), TRUE);
                    return G_SOURCE_REMOVE;
                },
                ref, g_object_unref);
        }
    }
    if (alerts_) {
        for (const auto& alert : alerts_->visible())
            overlays.push_back(renderAlert(alert));
    }
    setOverlayChildren(root_, main, overlays);

    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        detachWidget(it->second.widget);
        g_object_unref(it->second.widget);
        it = cache_.erase(it);
    }
}

GtkWidget* ScreenRenderer::renderController(const std::shared_ptr<ViewController>& controller) {
    if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(controller)) {
        return renderSideMenu(container);
    }
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        return renderNavigation(navigation);
    }
    return renderPage(controller);
}

GtkWidget* ScreenRenderer::renderSideMenu(const std::shared_ptr<SideMenuContainer>& container) {
    GtkWidget* overlay = widgetFor(container, container.get(), kMain, newFillingOverlay);
    const auto front = container->frontViewController();
    GtkWidget* frontWidget = front ? renderController(front) : nullptr;
    std::vector<GtkWidget*> overlays;

    const bool open = container->focusedController() &&
                      container->focusedController() != container->frontViewController();
    // The menu opens under the front page's bar, so that the menu button
    // there stays in reach and closes it again.
    int barHeight = 0;
    if (const auto bar = cache_.find(Key{front.get(), kBar}); front && bar != cache_.end()) {
        barHeight = gtk_widget_get_height(bar->second.widget);
    }
    const std::weak_ptr<SideMenuContainer> weak = container;
    GtkWidget* scrim = widgetFor(container, container.get(), kScrim, [this, weak] {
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
    gtk_widget_set_visible(scrim, open);
    gtk_widget_set_margin_top(scrim, barHeight);
    overlays.push_back(scrim);

    const auto panel = [&](const std::shared_ptr<ViewController>& side, int role, bool left) {
        if (!side) return;
        GtkWidget* revealer = widgetFor(container, container.get(), role, [left] {
            GtkWidget* widget = gtk_revealer_new();
            gtk_revealer_set_transition_type(GTK_REVEALER(widget),
                                             left ? GTK_REVEALER_TRANSITION_TYPE_SLIDE_RIGHT
                                                  : GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
            gtk_widget_set_halign(widget, left ? GTK_ALIGN_START : GTK_ALIGN_END);
            gtk_widget_set_size_request(widget, kMenuWidth, -1);
            return widget;
        });
        GtkWidget* content = renderController(side);
        if (gtk_revealer_get_child(GTK_REVEALER(revealer)) != content) {
            detachWidget(content);
            gtk_revealer_set_child(GTK_REVEALER(revealer), content);
        }
        const bool shown = container->focusedController() == side;
        gtk_widget_set_margin_top(revealer, barHeight);
        gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), shown);
        // The panel's shadow only while it is out.
        if (shown) {
            gtk_widget_add_css_class(revealer, "ulvo-menu-panel");
        } else {
            gtk_widget_remove_css_class(revealer, "ulvo-menu-panel");
        }
        // A hidden panel takes no clicks.
        gtk_widget_set_can_target(revealer, shown);
        overlays.push_back(revealer);
    };
    panel(container->leftViewController(), kLeftPanel, true);
    panel(container->rightViewController(), kRightPanel, false);
    setOverlayChildren(overlay, frontWidget, overlays);
    return overlay;
}

GtkWidget* ScreenRenderer::renderNavigation(
    const std::shared_ptr<NavigationController>& navigation) {
    GtkWidget* box = widgetFor(navigation, navigation.get(), kMain, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        return widget;
    });
    GtkWidget* stack = widgetFor(navigation, navigation.get(), kStack, [] {
        GtkWidget* widget = gtk_stack_new();
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        gtk_stack_set_transition_duration(GTK_STACK(widget), 250);
        return widget;
    });
    std::vector<GtkWidget*> pages;
    for (const auto& page : navigation->viewControllers())
        pages.push_back(renderController(page));
    std::vector<GtkWidget*> current;
    for (GtkWidget* child = gtk_widget_get_first_child(stack); child;
         child = gtk_widget_get_next_sibling(child)) {
        current.push_back(child);
    }
    if (current != pages) {
        for (GtkWidget* child : current) {
            if (std::find(pages.begin(), pages.end(), child) == pages.end()) {
                gtk_stack_remove(GTK_STACK(stack), child);
            }
        }
        for (GtkWidget* page : pages) {
            if (gtk_widget_get_parent(page) != stack) {
                detachWidget(page);
                gtk_stack_add_child(GTK_STACK(stack), page);
            }
        }
    }
    if (!pages.empty() && gtk_stack_get_visible_child(GTK_STACK(stack)) != pages.back()) {
        gtk_stack_set_transition_type(GTK_STACK(stack),
                                      navigation->lastChangeWasAnimated()
                                          ? GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT
                                          : GTK_STACK_TRANSITION_TYPE_NONE);
        gtk_stack_set_visible_child(GTK_STACK(stack), pages.back());
    }
    setBoxChildren(box, {renderNavigationBar(navigation), stack});
    return box;
}

GtkWidget* ScreenRenderer::renderNavigationBar(
    const std::shared_ptr<NavigationController>& navigation) {
    GtkWidget* overlay =
        widgetFor(navigation, navigation.get(), kBar, [] { return gtk_overlay_new(); });
    GtkWidget* bar = widgetFor(navigation, navigation.get(), kBarBox, [] {
        GtkWidget* widget = gtk_center_box_new();
        gtk_widget_add_css_class(widget, "ulvo-navbar");
        return widget;
    });
    GtkWidget* start = widgetFor(navigation, navigation.get(), kBarStart,
                                 [] { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2); });
    GtkWidget* end = widgetFor(navigation, navigation.get(), kBarEnd,
                               [] { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2); });
    const NavigationBar& model = navigation->navigationBar();
    std::optional<Color> background = model.backgroundColor();
    if (!background) background = model.barTintColor();
    if (!background && appearance_.navigationBarTint != Color{}) {
        background = appearance_.navigationBarTint;
    }
    setBackgroundColor(bar, background.value_or(Color{18 / 255.0, 143 / 255.0, 204 / 255.0, 1}));

    const auto top = navigation->topViewController();
    std::vector<GtkWidget*> startItems;
    std::vector<GtkWidget*> endItems;
    GtkWidget* titleWidget = nullptr;
    if (top) {
        const NavigationItem& item = top->navigationItem();
        if (item.leftBarButtonItem()) {
            startItems.push_back(renderBarItem(item.leftBarButtonItem()));
        } else if (navigation->viewControllers().size() > 1) {
            const auto& stack = navigation->viewControllers();
            const auto& previous = stack[stack.size() - 2]->navigationItem();
            const std::weak_ptr<NavigationController> weak = navigation;
            GtkWidget* back = widgetFor(navigation, navigation.get(), kBack, [this, weak] {
                GtkWidget* button = gtk_button_new();
                connectSignal<void()>(button, "clicked", [this, weak] {
                    if (const auto self = weak.lock()) self->popViewController(true);
                    requestSync_();
                });
                return button;
            });
            const std::string title = !previous.backButtonTitle().empty()
                                          ? previous.backButtonTitle()
                                      : !previous.title().empty() ? previous.title()
                                                                  : "Tilbake";
            const std::string label = "\u2039 " + title;
            setControlName(back, "Tilbake");
            if (label != (gtk_button_get_label(GTK_BUTTON(back)) ?: "")) {
                gtk_button_set_label(GTK_BUTTON(back), label.c_str());
            }
            startItems.push_back(back);
        }
        const auto& right = item.rightBarButtonItems();
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            endItems.push_back(renderBarItem(*it));

        const std::string source = "image:" + item.titleImageName() + "|title:" + item.title();
        titleWidget = widgetFor(top, &top->navigationItem(), kTitle,
                                [] { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0); });
        if (sourceChanged(titleWidget, source)) {
            while (GtkWidget* child = gtk_widget_get_first_child(titleWidget))
                gtk_box_remove(GTK_BOX(titleWidget), child);
            GtkWidget* image = item.titleImageName().empty()
                                   ? nullptr
                                   : imageWidgetForName(item.titleImageName(), 28);
            if (image && GTK_IS_PICTURE(image)) gtk_widget_set_size_request(image, -1, 32);
            if (image && !GTK_IS_IMAGE(image)) {
                gtk_box_append(GTK_BOX(titleWidget), image);
            } else {
                if (image) g_object_ref_sink(image), g_object_unref(image);
                // No logo file: the product name stands in for it.
                const std::string text = !item.title().empty()            ? item.title()
                                         : !item.titleImageName().empty() ? "Ulvo"
                                                                          : "";
                GtkWidget* label = gtk_label_new(text.c_str());
                gtk_widget_add_css_class(label, "ulvo-title");
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                gtk_box_append(GTK_BOX(titleWidget), label);
            }
        }
        if (GtkWidget* label = gtk_widget_get_first_child(titleWidget);
            label && GTK_IS_LABEL(label)) {
            TitleTextAttributes attributes = appearance_.titleText;
            if (attributes.fontName.empty() && attributes.color == Color{}) {
                attributes = {
                    Color::gray(245 / 255.0), Color{0, 0, 0, 0.8}, {0, 0}, "Helvetica-Bold", 22};
            }
            setTitleTextAttributes(label, attributes);
        }
    }
    setBoxChildren(start, startItems);
    setBoxChildren(end, endItems);
    if (gtk_center_box_get_start_widget(GTK_CENTER_BOX(bar)) != start) {
        gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), start);
    }
    if (gtk_center_box_get_end_widget(GTK_CENTER_BOX(bar)) != end) {
        gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), end);
    }
    if (gtk_center_box_get_center_widget(GTK_CENTER_BOX(bar)) != titleWidget) {
        if (titleWidget) detachWidget(titleWidget);
        gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), titleWidget);
    }
    // Views hung under the bar (the load-progress bar).
    std::vector<GtkWidget*> hung;
    for (const auto& subview : model.subviews()) {
        GtkWidget* widget = renderView(subview);
        gtk_widget_set_valign(widget, GTK_ALIGN_END);
        gtk_widget_set_size_request(widget, -1,
                                    static_cast<int>(std::ceil(subview->frame().size.height)));
        if (subview->frame().size.height <= 0) gtk_widget_set_visible(widget, FALSE);
        hung.push_back(widget);
    }
    setOverlayChildren(overlay, bar, hung);
    return overlay;
}

GtkWidget* ScreenRenderer::renderPage(const std::shared_ptr<ViewController>& page) {
    GtkWidget* overlay = widgetFor(page, page.get(), kPage, newFillingOverlay);
    GtkWidget* content = nullptr;
    if (!page->isViewLoaded()) {
        content = widgetFor(page, page.get(), kMain,
                            [] { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); });
    } else if (const auto table = page->tableView()) {
        content = renderTable(table);
    } else {
        const auto webView = findWebView(page->view());
        content = withRefreshSpinner(page, renderView(page->view()),
                                     webView && webView->scrollView().isRefreshing());
    }
    setOverlayChildren(overlay, content, {});
    return overlay;
}

GtkWidget* ScreenRenderer::withRefreshSpinner(const std::shared_ptr<const void>& model,
                                              GtkWidget* content, bool refreshing) {
    GtkWidget* box = widgetFor(model, model.get(), kRefreshBox, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        return widget;
    });
    std::vector<GtkWidget*> children;
    // Above the content, never over it: the content moves down meanwhile.
    if (refreshing) children.push_back(widgetFor(model, model.get(), kSpinner, newRefreshSpinner));
    children.push_back(content);
    setBoxChildren(box, children);
    return box;
}

GtkWidget* ScreenRenderer::renderView(const std::shared_ptr<View>& view) {
    if (const auto webView = std::dynamic_pointer_cast<GtkWebView>(view)) {
        GtkWidget* widget = webView->widget();
        applyViewState(widget, *view);
        return widget;
    }
    GtkWidget* widget = nullptr;
    if (const auto button = std::dynamic_pointer_cast<Button>(view)) {
        widget = renderButton(button);
    } else if (const auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
        widget = renderToolbar(toolbar);
    } else if (const auto image = std::dynamic_pointer_cast<ImageView>(view)) {
        widget = renderImageView(image);
    } else if (const auto progress = std::dynamic_pointer_cast<ProgressBar>(view)) {
        widget = renderProgress(progress);
    } else {
        widget = widgetFor(view, view.get(), kMain, [] { return frameBoxNew(); });
        frameBoxSetModelSize(widget, view->bounds().size);
        std::vector<std::pair<GtkWidget*, Rect>> children;
        for (const auto& child : view->subviews())
            children.emplace_back(renderView(child), child->frame());
        frameBoxSetChildren(widget, children);
        setBackgroundColor(widget, view->backgroundColor());
    }
    applyViewState(widget, *view);
    return widget;
}

GtkWidget* ScreenRenderer::renderButton(const std::shared_ptr<Button>& button) {
    GtkWidget* widget =
        widgetFor(button, button.get(), kMain, tapButtonFactory<Button>(button, requestSync_));
    if (sourceChanged(widget, button->imageName() + "|" + button->title())) {
        GtkWidget* image =
            button->imageName().empty() ? nullptr : imageWidgetForName(button->imageName(), 20);
        if (image) {
            gtk_button_set_child(GTK_BUTTON(widget), image);
        } else {
            gtk_button_set_label(GTK_BUTTON(widget), !button->title().empty()
                                                         ? button->title().c_str()
                                                         : button->imageName().c_str());
        }
    }
    std::string name = controlNameForImage(button->imageName()).value_or(button->title());
    // A disabled pin says why, and where a position is given.
    if (button->imageName() == kPinImage && !button->isEnabled()) name = kPinUnavailable;
    if (!name.empty()) setControlName(widget, name);
    gtk_widget_set_sensitive(widget, button->isEnabled());
    return widget;
}

GtkWidget* ScreenRenderer::renderBarItem(const std::shared_ptr<BarButtonItem>& item) {
    if (item->customView()) return renderButton(item->customView());
    if (item->view()) return renderView(item->view());
    GtkWidget* widget =
        widgetFor(item, item.get(), kMain, tapButtonFactory<BarButtonItem>(item, requestSync_));
    if (item->title() != (gtk_button_get_label(GTK_BUTTON(widget)) ?: "")) {
        gtk_button_set_label(GTK_BUTTON(widget), item->title().c_str());
    }
    if (!item->title().empty()) setControlName(widget, item->title());
    applyCss(widget, "ulvo-tint",
             item->tintColor() ? "color: " + cssColor(*item->tintColor()) + ";" : std::string());
    gtk_widget_set_sensitive(widget, item->isEnabled());
    return widget;
}

GtkWidget* ScreenRenderer::renderToolbar(const std::shared_ptr<Toolbar>& toolbar) {
    GtkWidget* box = widgetFor(toolbar, toolbar.get(), kMain, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_add_css_class(widget, "ulvo-toolbar");
        return widget;
    });
    std::vector<GtkWidget*> items;
    for (const auto& item : toolbar->items())
        items.push_back(renderBarItem(item));
    setBoxChildren(box, items);
    setBackgroundColor(box, toolbar->drawsBackground()
                                ? toolbar->backgroundColor().value_or(Color::gray(0.2, 0.85))
                                : std::optional<Color>());
    return box;
}

GtkWidget* ScreenRenderer::renderImageView(const std::shared_ptr<ImageView>& imageView) {
    GtkWidget* widget = widgetFor(imageView, imageView.get(), kMain, [] {
        GtkWidget* picture = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        return picture;
    });
    const auto& bytes = imageView->image() && imageView->image()->png ? imageView->image()->png
                                                                      : imageView->imageBytes();
    const std::string source = bytes
                                   ? fmt::format("bytes:{}", static_cast<const void*>(bytes.get()))
                                   : "name:" + imageView->imageName();
    if (sourceChanged(widget, source)) {
        GdkPaintable* paintable = nullptr;
        if (bytes) {
            paintable = paintableFromBytes(*bytes);
        } else if (const auto path = imageResourcePath(imageView->imageName())) {
            paintable = GDK_PAINTABLE(gdk_texture_new_from_filename(path->c_str(), nullptr));
        } else if (const auto icon = fallbackIconName(imageView->imageName())) {
            paintable = GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
                gtk_icon_theme_get_for_display(gdk_display_get_default()), icon->c_str(), nullptr,
                48, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
        }
        gtk_picture_set_paintable(GTK_PICTURE(widget), paintable);
        if (paintable) g_object_unref(paintable);
    }
    setBackgroundColor(widget, imageView->backgroundColor());
    return widget;
}

GtkWidget* ScreenRenderer::renderProgress(const std::shared_ptr<ProgressBar>& progress) {
    GtkWidget* widget = widgetFor(progress, progress.get(), kMain, [] {
        GtkWidget* bar = gtk_progress_bar_new();
        gtk_widget_add_css_class(bar, "ulvo-progress");
        gtk_widget_set_hexpand(bar, TRUE);
        return bar;
    });
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget),
                                  std::clamp(progress->progress(), 0.0, 1.0));
    const auto& tint = progress->progressTintColor();
    applyCss(
        widget, "ulvo-progress-fill",
        tint ? "background-color: " + cssColor(*tint) + "; border-color: " + cssColor(*tint) + ";"
             : std::string(),
        "progress");
    setBackgroundColor(widget, progress->backgroundColor());
    return widget;
}

GtkWidget* ScreenRenderer::renderTable(const std::shared_ptr<TableView>& table) {
    const std::weak_ptr<TableView> weak = table;
    GtkWidget* overlay = widgetFor(table, table.get(), kTableOverlay, newFillingOverlay);
    GtkWidget* content = widgetFor(table, table.get(), kTableContent, [] {
        // Rows span the list's width whatever it is: they ask for none of
        // their own, so the list follows its panel rather than its rows.
        GtkWidget* rows = frameBoxNew();
        gtk_widget_set_valign(rows, GTK_ALIGN_START);
        return rows;
    });
    GtkWidget* scrolled = widgetFor(table, table.get(), kTable, [this, weak, content] {
        GtkWidget* widget = gtk_scrolled_window_new();
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER,
                                       GTK_POLICY_AUTOMATIC);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(widget), content);
        GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
        connectSignal<void()>(vertical, "value-changed", [this, weak, vertical] {
            const auto self = weak.lock();
            if (!self) return;
            const double value = gtk_adjustment_get_value(vertical);
            if (std::abs(value - self->contentOffset()) >= 0.5) {
                self->setContentOffset(value);
                requestSync_();
            }
        });
        connectSignal<void()>(vertical, "changed", [this] { requestSync_(); });
        connectSignal<void(GParamSpec*)>(widget, "notify::width",
                                         [this](GParamSpec*) { requestSync_(); });
        // Pulling past the top starts the list's refresh.
        connectSignal<void(GtkPositionType)>(
            widget, "edge-overshot", [this, weak](GtkPositionType position) {
                const auto self = weak.lock();
                if (position != GTK_POS_TOP || !self || !self->refreshControl()) return;
                self->refreshControl()->pullAndRelease(self->refreshControl()->triggerHeight());
                requestSync_();
            });
        return widget;
    });
    int width = gtk_widget_get_width(scrolled);
    int height = gtk_widget_get_height(scrolled);
    if (width <= 0) width = static_cast<int>(table->frame().size.width);
    if (height <= 0) height = static_cast<int>(table->frame().size.height);
    const EdgeInsets inset = table->contentInset();
    if (table->frame().size != Size{static_cast<double>(width), static_cast<double>(height)}) {
        table->setFrame({{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
    }
    const int contentHeight =
        static_cast<int>(std::ceil(inset.top + table->contentHeight() + inset.bottom));
    gtk_widget_set_size_request(content, -1, contentHeight);
    frameBoxSetModelSize(content, {kRowsModelWidth, static_cast<double>(contentHeight)});
    setBackgroundColor(scrolled, table->backgroundColor());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    if (std::abs(gtk_adjustment_get_value(vertical) - table->contentOffset()) >= 0.5 &&
        gtk_adjustment_get_upper(vertical) >= table->contentOffset()) {
        gtk_adjustment_set_value(vertical, table->contentOffset());
    }

    // Row tops, section by section.
    std::map<IndexPath, double> tops;
    double y = inset.top;
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            tops[{section, row}] = y;
            y += table->heightOfRow({section, row});
        }
    }
    std::vector<std::pair<GtkWidget*, Rect>> rows;
    for (const auto& indexPath : table->indexPathsForVisibleRows()) {
        const auto cell = table->cellForRowAtIndexPath(indexPath);
        if (!cell) continue;
        const double rowHeight = table->heightOfRow(indexPath);
        rows.emplace_back(renderCell(table, cell, indexPath),
                          Rect{{0, tops[indexPath]}, {kRowsModelWidth, rowHeight}});
    }
    frameBoxSetChildren(content, rows);
    const bool refreshing = table->refreshControl() && table->refreshControl()->isRefreshing();
    setOverlayChildren(overlay, withRefreshSpinner(table, scrolled, refreshing), {});
    return overlay;
}

GtkWidget* ScreenRenderer::renderCell(const std::shared_ptr<TableView>& table,
                                      const std::shared_ptr<TableViewCell>& cell,
                                      const IndexPath& indexPath) {
    const int height = static_cast<int>(std::lround(table->heightOfRow(indexPath)));
    struct RowTarget {
        std::weak_ptr<TableView> table;
        IndexPath indexPath;
    };
    bool created = false;
    GtkWidget* overlay = widgetFor(
        cell, cell.get(), kCell,
        [] {
            GtkWidget* widget = gtk_overlay_new();
            gtk_widget_add_css_class(widget, "ulvo-cell");
            return widget;
        },
        &created);
    // The row a reused cell shows now.
    auto* target = new RowTarget{table, indexPath};
    g_object_set_data_full(G_OBJECT(overlay), "ulvo-row", target,
                           [](gpointer data) { delete static_cast<RowTarget*>(data); });
    if (created) {
        GtkGesture* click = gtk_gesture_click_new();
        connectSignal<void(int, double, double)>(
            click, "released", [this, overlay](int, double, double) {
                auto* tapped =
                    static_cast<RowTarget*>(g_object_get_data(G_OBJECT(overlay), "ulvo-row"));
                if (!tapped) return;
                if (const auto tappedTable = tapped->table.lock())
                    tappedTable->selectRowByUser(tapped->indexPath);
                requestSync_();
            });
        gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(click));
        // The content takes the row's own size: measured on its own, wrapped
        // text asks for the height of its narrowest layout and spills over
        // the rows below.
        connectSignal<gboolean(GtkWidget*, GdkRectangle*)>(
            overlay, "get-child-position", [overlay](GtkWidget*, GdkRectangle* allocation) {
                *allocation = {0, 0, gtk_widget_get_width(overlay), gtk_widget_get_height(overlay)};
                return gboolean(TRUE);
            });
    }

    // Background: the selected colour when selected, else the row's image
    // stretched over it.
    GtkWidget* background = widgetFor(cell, cell.get(), kCellBackground, [] {
        GtkWidget* picture = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
        gtk_widget_set_hexpand(picture, TRUE);
        gtk_widget_set_vexpand(picture, TRUE);
        return picture;
    });
    const auto& backgroundImage = cell->backgroundImage();
    const bool showsSelectedColor = cell->isSelected() && cell->selectedBackgroundColor();
    const std::string backgroundName =
        backgroundImage && !showsSelectedColor ? backgroundImage->name : std::string();
    if (sourceChanged(background, "name:" + backgroundName)) {
        const auto path = imageResourcePath(backgroundName);
        gtk_picture_set_filename(GTK_PICTURE(background), path ? path->c_str() : nullptr);
    }
    setBackgroundColor(
        background, showsSelectedColor ? cell->selectedBackgroundColor() : std::optional<Color>());
    if (cell->isSelected()) {
        gtk_widget_add_css_class(overlay, "ulvo-cell-selected");
    } else {
        gtk_widget_remove_css_class(overlay, "ulvo-cell-selected");
    }
    if (table->separatorStyle() == TableView::SeparatorStyle::SingleLine) {
        applyCss(overlay, "ulvo-separator",
                 "border-bottom: 1px solid " + cssColor(table->separatorColor()) + ";");
    } else {
        applyCss(overlay, "ulvo-separator", "");
    }

    GtkWidget* content = widgetFor(cell, cell.get(), kCellContent, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_start(widget, 8);
        gtk_widget_set_margin_end(widget, 8);
        return widget;
    });
    GtkWidget* texts = widgetFor(cell, cell.get(), kCellText, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        gtk_widget_set_hexpand(widget, TRUE);
        return widget;
    });
    const auto labelFor = [&](const Label& model, int role) {
        GtkWidget* label = widgetFor(cell, &model, role, [] {
            GtkWidget* widget = gtk_label_new("");
            gtk_label_set_xalign(GTK_LABEL(widget), 0);
            return widget;
        });
        setLabelText(label, model.text());
        gtk_label_set_wrap(GTK_LABEL(label), model.numberOfLines() != 1);
        gtk_label_set_lines(GTK_LABEL(label),
                            model.numberOfLines() > 0 ? model.numberOfLines() : -1);
        gtk_label_set_ellipsize(GTK_LABEL(label), model.numberOfLines() == 0 ? PANGO_ELLIPSIZE_NONE
                                                                             : PANGO_ELLIPSIZE_END);
        setTextStyle(label, cell->isSelected() ? model.highlightedTextColor() : model.textColor(),
                     model.font());
        gtk_widget_set_visible(label, !model.text().empty());
        return label;
    };
    std::vector<GtkWidget*> parts;
    const auto& imageView = cell->imageView();
    if (imageView &&
        (imageView->image() || imageView->imageBytes() || !imageView->imageName().empty())) {
        const Size size = imageView->frame().size;
        const int imageWidth =
            size.width > 0 ? static_cast<int>(size.width) : std::max(16, height - 16);
        const int imageHeight =
            size.height > 0 ? static_cast<int>(size.height) : std::max(16, height - 16);
        // A picture asks for its image's own size; the frame around it asks
        // for none, so the placeholder and the loaded image take the same room.
        GtkWidget* frame = widgetFor(cell, cell.get(), kCellImage, [] {
            GtkWidget* widget = frameBoxNew();
            gtk_widget_add_css_class(widget, "ulvo-thumbnail");
            gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
            gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
            return widget;
        });
        gtk_widget_set_size_request(frame, imageWidth, imageHeight);
        const Size frameSize{static_cast<double>(imageWidth), static_cast<double>(imageHeight)};
        frameBoxSetModelSize(frame, frameSize);
        frameBoxSetChildren(frame, {{renderImageView(imageView), Rect{{0, 0}, frameSize}}});
        parts.push_back(frame);
    }
    setBoxChildren(texts, {labelFor(cell->textLabel(), kCellText + 100),
                           labelFor(cell->detailTextLabel(), kCellDetail)});
    parts.push_back(texts);
    if (table->isEditing() && (table->canDeleteRow(indexPath) || table->canMoveRow(indexPath))) {
        GtkWidget* edit = widgetFor(cell, cell.get(), kCellEdit, [this, overlay] {
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
            gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
            const auto button = [this, box, overlay](const char* icon, const char* name,
                                                     const char* title, int action) {
                GtkWidget* made = gtk_button_new_from_icon_name(icon);
                gtk_widget_set_name(made, name);
                setControlName(made, title);
                connectSignal<void()>(made, "clicked", [this, overlay, action] {
                    auto* row =
                        static_cast<RowTarget*>(g_object_get_data(G_OBJECT(overlay), "ulvo-row"));
                    const auto rowTable = row ? row->table.lock() : nullptr;
                    if (!rowTable) return;
                    const IndexPath at = row->indexPath;
                    if (action == 0) {
                        rowTable->deleteRowByUser(at);
                    } else {
                        const int to = at.row + action;
                        if (to >= 0 && to < rowTable->numberOfRowsInSection(at.section)) {
                            rowTable->moveRowByUser(at, {at.section, to});
                        }
                    }
                    requestSync_();
                });
                gtk_box_append(GTK_BOX(box), made);
            };
            button("go-up-symbolic", "move-up", "Flytt opp", -1);
            button("go-down-symbolic", "move-down", "Flytt ned", 1);
            button("user-trash-symbolic", "delete", "Slett", 0);
            return box;
        });
        parts.push_back(edit);
    }
    setBoxChildren(content, parts);
    setOverlayChildren(overlay, background, {content});
    return overlay;
}

GtkWidget* ScreenRenderer::renderShareSheet(const std::shared_ptr<ShareSheet>& sheet) {
    const std::weak_ptr<ShareSheet> weak = sheet;
    return widgetFor(sheet, sheet.get(), kCard, [this, weak] {
        const auto model = weak.lock();
        GtkWidget* card = nullptr;
        GtkWidget* scrim = newCard(GTK_ALIGN_END, &card);
        GtkWidget* title = gtk_label_new("Del");
        gtk_widget_add_css_class(title, "ulvo-card-title");
        gtk_box_append(GTK_BOX(card), title);
        for (const auto& item : model->items()) {
            if (item.kind == ShareItem::Kind::Image && item.image.png) {
                GtkWidget* picture = gtk_picture_new();
                if (GdkPaintable* paintable = paintableFromBytes(*item.image.png)) {
                    gtk_picture_set_paintable(GTK_PICTURE(picture), paintable);
                    g_object_unref(paintable);
                }
                gtk_widget_set_size_request(picture, -1, 120);
                gtk_box_append(GTK_BOX(card), picture);
            } else if (item.kind != ShareItem::Kind::Image) {
                GtkWidget* label = gtk_label_new(item.text.c_str());
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
                gtk_box_append(GTK_BOX(card), label);
            }
        }
        for (const auto& channel : desktopShareChannels(model->excludedChannels())) {
            GtkWidget* button = gtk_button_new_with_label(shareChannelTitle(channel).c_str());
            gtk_widget_set_name(button, channel.c_str());
            connectSignal<void()>(button, "clicked", [this, weak, channel] {
                if (const auto self = weak.lock()) chooseShareChannel(self, channel);
            });
            gtk_box_append(GTK_BOX(card), button);
        }
        GtkWidget* cancel = gtk_button_new_with_label("Avbryt");
        gtk_widget_set_name(cancel, "cancel");
        connectSignal<void()>(cancel, "clicked", [this, weak] {
            if (const auto self = weak.lock()) chooseShareChannel(self, std::nullopt);
        });
        gtk_box_append(GTK_BOX(card), cancel);
        return scrim;
    });
}

void ScreenRenderer::chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                                        const std::optional<std::string>& channel) {
    if (!channel) {
        sheet->finish(channel, false);
        requestSync_();
        return;
    }
    const std::weak_ptr<ShareSheet> weak = sheet;
    const std::weak_ptr<GtkAlertPresenter> presenter = alerts_;
    const auto requestSync = requestSync_;
    performShare(*channel, sheet->items(), shareFolder_,
                 [weak, presenter, requestSync, channel = *channel](const ShareResult& result) {
                     const auto self = weak.lock();
                     if (!self) return;
                     self->finish(channel, result.completed);
                     // The page reports success; a failure is the shell's to say.
                     if (const auto alerts = presenter.lock(); alerts && !result.completed) {
                         alerts->show(std::make_shared<Alert>("Deling mislyktes",
                                                              shareFailureMessage(channel),
                                                              std::vector<std::string>{"OK"}));
                     }
                     requestSync();
                 });
}

GtkWidget* ScreenRenderer::renderAlert(const std::shared_ptr<Alert>& alert) {
    const std::weak_ptr<Alert> weak = alert;
    const std::weak_ptr<GtkAlertPresenter> presenter = alerts_;
    return widgetFor(alert, alert.get(), kCard, [this, weak, presenter] {
        const auto model = weak.lock();
        GtkWidget* card = nullptr;
        GtkWidget* scrim = newCard(GTK_ALIGN_CENTER, &card);
        gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
        gtk_widget_set_size_request(card, 260, -1);
        if (!model->title().empty()) {
            GtkWidget* title = gtk_label_new(model->title().c_str());
            gtk_widget_add_css_class(title, "ulvo-card-title");
            gtk_label_set_wrap(GTK_LABEL(title), TRUE);
            gtk_box_append(GTK_BOX(card), title);
        }
        if (!model->message().empty()) {
            GtkWidget* message = gtk_label_new(model->message().c_str());
            gtk_label_set_wrap(GTK_LABEL(message), TRUE);
            gtk_label_set_max_width_chars(GTK_LABEL(message), 36);
            gtk_box_append(GTK_BOX(card), message);
        }
        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        for (std::size_t i = 0; i < model->buttons().size(); ++i) {
            GtkWidget* button = gtk_button_new_with_label(model->buttons()[i].c_str());
            const int index = static_cast<int>(i);
            connectSignal<void()>(button, "clicked", [this, weak, presenter, index] {
                const auto self = weak.lock();
                const auto alerts = presenter.lock();
                if (self && alerts) alerts->pressButton(index, self);
                requestSync_();
            });
            gtk_box_append(GTK_BOX(buttons), button);
        }
        gtk_box_append(GTK_BOX(card), buttons);
        return scrim;
    });
}

std::shared_ptr<ViewController> ScreenRenderer::frontPage() const {
    return topPage(rootController_);
}

bool ScreenRenderer::refreshFrontPage() {
    return pullToRefresh(frontPage());
}

bool ScreenRenderer::closePresentedPage() {
    if (presented_.empty()) return false;
    const auto top = presented_.back();
    if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(top)) {
        chooseShareChannel(sheet, std::nullopt);
        return true;
    }
    std::shared_ptr<ViewController> page = top;
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(page)) {
        page = navigation->topViewController();
    }
    // The page's own close button, so that what it does on closing happens.
    if (page) {
        const NavigationItem& item = page->navigationItem();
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
