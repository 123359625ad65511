/*
 * Builds and updates the GTK widgets of a navigation controller: a vertical box with the bar
 * overlay on top of a stack holding one widget per page. Each widget comes from the WidgetCache by
 * owner, object and role, so the creating lambda runs once and later renders reuse it. Each render
 * compares what is there with what the model wants and changes only children, labels or the
 * visible page that differ, so repeated renders keep the same widgets. Pages come from
 * renderController_, bar items and hung views from the ViewRenderer, and the back button pops the
 * controller and then calls requestSync_.
 */
#include "platform/gtk/NavigationRenderer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/FrameBox.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/ViewRenderer.h"
#include "platform/gtk/WidgetCache.h"
#include "platform/gtk/WidgetTree.h"
#include "platform/ui/NavigationController.h"

namespace ulvo {

namespace {

// The bar's colour when neither the bar nor the appearance names one.
constexpr Color kDefaultBarColor{18 / 255.0, 143 / 255.0, 204 / 255.0, 1};

// Sets the centre box's three parts, leaving those already in place.
void setCenterBoxParts(GtkWidget* bar, GtkWidget* start, GtkWidget* center, GtkWidget* end) {
    // Each part is compared first, so a render that changes nothing leaves the centre box
    // untouched.
    if (gtk_center_box_get_start_widget(GTK_CENTER_BOX(bar)) != start) {
        gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), start);
    }
    if (gtk_center_box_get_end_widget(GTK_CENTER_BOX(bar)) != end) {
        gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), end);
    }
    if (gtk_center_box_get_center_widget(GTK_CENTER_BOX(bar)) != center) {
        // A GTK widget can have only one parent, so a title box still held elsewhere is taken out
        // before it becomes the centre.
        if (center) detachWidget(center);
        gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), center);
    }
}

// Fills the title box with the title image, or, without a logo file, a
// label with the title (the product name standing in for a missing logo).
void fillTitle(GtkWidget* titleBox, const NavigationItem& item) {
    // The box is emptied on every fill, so the old title never stays beside the new one.
    while (GtkWidget* child = gtk_widget_get_first_child(titleBox))
        gtk_box_remove(GTK_BOX(titleBox), child);
    GtkWidget* image =
        item.titleImageName().empty() ? nullptr : imageWidgetForName(item.titleImageName(), 28);
    if (image && GTK_IS_PICTURE(image)) gtk_widget_set_size_request(image, -1, 32);
    // Only a non-GtkImage widget is kept as the title; a GtkImage result falls through to the text
    // label.
    if (image && !GTK_IS_IMAGE(image)) {
        gtk_box_append(GTK_BOX(titleBox), image);
        return;
    }
    // The unused image is sunk and released so its floating reference does not leak.
    if (image) g_object_ref_sink(image), g_object_unref(image);
    // The title wins; with no title but an image name the label says "Ulvo"; with neither it is
    // empty.
    const std::string text = !item.title().empty()            ? item.title()
                             : !item.titleImageName().empty() ? "Ulvo"
                                                              : "";
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_add_css_class(label, "ulvo-title");
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(titleBox), label);
}

}  // namespace

NavigationRenderer::NavigationRenderer(WidgetCache& cache, ViewRenderer& views,
                                       std::function<void()> requestSync,
                                       RenderController renderController)
    : cache_(cache),
      views_(views),
      requestSync_(std::move(requestSync)),
      renderController_(std::move(renderController)) {}

GtkWidget* NavigationRenderer::render(const std::shared_ptr<NavigationController>& navigation,
                                      const Appearance& appearance) {
    GtkWidget* box = cache_.widgetFor(navigation, navigation.get(), WidgetRole::Main, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        return widget;
    });
    GtkWidget* stack = renderPages(navigation);
    // The bar goes above the page stack, in that order.
    setBoxChildren(box, {renderBar(navigation, appearance), stack});
    return box;
}

GtkWidget* NavigationRenderer::renderPages(
    const std::shared_ptr<NavigationController>& navigation) {
    GtkWidget* stack = cache_.widgetFor(navigation, navigation.get(), WidgetRole::Stack, [] {
        GtkWidget* widget = gtk_stack_new();
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        gtk_stack_set_transition_duration(GTK_STACK(widget), 250);
        return widget;
    });
    std::vector<GtkWidget*> pages;
    // One widget per controller in stack order, so the last one is the top page.
    for (const auto& page : navigation->viewControllers())
        pages.push_back(renderController_(page));
    std::vector<GtkWidget*> current;
    for (GtkWidget* child = gtk_widget_get_first_child(stack); child;
         child = gtk_widget_get_next_sibling(child)) {
        current.push_back(child);
    }
    // Pages already in the stack keep their place, children no longer in the list are removed, and
    // new pages are appended after leaving any former parent.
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
    // The transition type is set only when the top page changes: a slide if the controller's last
    // change was animated, none otherwise.
    if (!pages.empty() && gtk_stack_get_visible_child(GTK_STACK(stack)) != pages.back()) {
        gtk_stack_set_transition_type(GTK_STACK(stack),
                                      navigation->lastChangeWasAnimated()
                                          ? GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT
                                          : GTK_STACK_TRANSITION_TYPE_NONE);
        gtk_stack_set_visible_child(GTK_STACK(stack), pages.back());
    }
    return stack;
}

GtkWidget* NavigationRenderer::renderBar(const std::shared_ptr<NavigationController>& navigation,
                                         const Appearance& appearance) {
    const void* const object = navigation.get();
    GtkWidget* overlay =
        cache_.widgetFor(navigation, object, WidgetRole::Bar, [] { return gtk_overlay_new(); });
    GtkWidget* bar = cache_.widgetFor(navigation, object, WidgetRole::BarBox, [] {
        GtkWidget* widget = gtk_center_box_new();
        gtk_widget_add_css_class(widget, "ulvo-navbar");
        return widget;
    });
    const auto newSide = [] { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2); };
    GtkWidget* start = cache_.widgetFor(navigation, object, WidgetRole::BarStart, newSide);
    GtkWidget* end = cache_.widgetFor(navigation, object, WidgetRole::BarEnd, newSide);
    const NavigationBar& model = navigation->navigationBar();
    // Colour order: the bar's background, then its tint, then the appearance tint unless it is a
    // default-constructed Color, then kDefaultBarColor.
    std::optional<Color> background = model.backgroundColor();
    if (!background) background = model.barTintColor();
    if (!background && appearance.navigationBarTint != Color{}) {
        background = appearance.navigationBarTint;
    }
    setBackgroundColor(bar, background.value_or(kDefaultBarColor));

    const auto top = navigation->topViewController();
    std::vector<GtkWidget*> startItems;
    std::vector<GtkWidget*> endItems;
    GtkWidget* title = nullptr;
    if (top) {
        const NavigationItem& item = top->navigationItem();
        // A left item replaces the back button, which appears only when more than one page is
        // stacked.
        if (item.leftBarButtonItem()) {
            startItems.push_back(views_.renderBarItem(item.leftBarButtonItem()));
        } else if (navigation->viewControllers().size() > 1) {
            startItems.push_back(renderBackButton(navigation));
        }
        const auto& right = item.rightBarButtonItems();
        // The right items are appended in reverse, so for [A, B] the end box holds B then A and A
        // ends up at the far edge.
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            endItems.push_back(views_.renderBarItem(*it));
        // With no top controller the title stays null, and setCenterBoxParts clears the centre.
        title = renderTitle(top, appearance);
    }
    setBoxChildren(start, startItems);
    setBoxChildren(end, endItems);
    setCenterBoxParts(bar, start, title, end);
    setOverlayChildren(overlay, bar, renderHungViews(model));
    return overlay;
}

GtkWidget* NavigationRenderer::renderBackButton(
    const std::shared_ptr<NavigationController>& navigation) {
    const auto& stack = navigation->viewControllers();
    // Only called with two or more pages, so size() - 2 is the page below the top.
    const auto& previous = stack[stack.size() - 2]->navigationItem();
    // A weak pointer keeps the button's handler from holding the controller alive; if it is gone,
    // a click only requests a sync.
    const std::weak_ptr<NavigationController> weak = navigation;
    GtkWidget* back =
        cache_.widgetFor(navigation, navigation.get(), WidgetRole::Back, [this, weak] {
            GtkWidget* button = gtk_button_new();
            // Connected once when the button is created; each click pops with animation and then
            // asks the shell to re-sync.
            connectSignal<void()>(button, "clicked", [this, weak] {
                if (const auto self = weak.lock()) self->popViewController(true);
                requestSync_();
            });
            return button;
        });
    // Back title order: the previous page's back-button title, then its title, then "Tilbake"; for
    // example, a previous title "Nyheter" gives "‹ Nyheter".
    const std::string title = !previous.backButtonTitle().empty() ? previous.backButtonTitle()
                              : !previous.title().empty()         ? previous.title()
                                                                  : "Tilbake";
    const std::string label = "\u2039 " + title;
    setControlName(back, "Tilbake");
    // The label is set only when it differs; a button with no label counts as "".
    if (label != (gtk_button_get_label(GTK_BUTTON(back)) ?: "")) {
        gtk_button_set_label(GTK_BUTTON(back), label.c_str());
    }
    return back;
}

GtkWidget* NavigationRenderer::renderTitle(const std::shared_ptr<ViewController>& top,
                                           const Appearance& appearance) {
    const NavigationItem& item = top->navigationItem();
    // Keyed by the top controller and its item, so each page keeps its own title box.
    GtkWidget* title = cache_.widgetFor(top, &item, WidgetRole::Title,
                                        [] { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0); });
    // The box is refilled only when sourceChanged reports a different image-and-title key, so an
    // unchanged title does not rebuild the widget.
    if (sourceChanged(title, "image:" + item.titleImageName() + "|title:" + item.title())) {
        fillTitle(title, item);
    }
    // Text attributes apply only when the title is a label, not a logo.
    if (GtkWidget* label = gtk_widget_get_first_child(title); label && GTK_IS_LABEL(label)) {
        TitleTextAttributes attributes = appearance.titleText;
        // When the appearance gives neither a font name nor a colour, a fixed style is used: gray
        // 245/255, a translucent black second colour, zero offset, Helvetica-Bold at 22.
        if (attributes.fontName.empty() && attributes.color == Color{}) {
            attributes = {
                Color::gray(245 / 255.0), Color{0, 0, 0, 0.8}, {0, 0}, "Helvetica-Bold", 22};
        }
        setTitleTextAttributes(label, attributes);
    }
    return title;
}

std::vector<GtkWidget*> NavigationRenderer::renderHungViews(const NavigationBar& bar) {
    std::vector<GtkWidget*> hung;
    for (const auto& subview : bar.subviews()) {
        GtkWidget* widget = views_.render(subview);
        // Each hung view sits at the bottom with its frame height rounded up, so 3.2 becomes 4,
        // and a view whose height is 0 or less is hidden.
        gtk_widget_set_valign(widget, GTK_ALIGN_END);
        gtk_widget_set_size_request(widget, -1,
                                    static_cast<int>(std::ceil(subview->frame().size.height)));
        if (subview->frame().size.height <= 0) gtk_widget_set_visible(widget, FALSE);
        hung.push_back(widget);
    }
    return hung;
}

}  // namespace ulvo
