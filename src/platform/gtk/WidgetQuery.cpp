/*
 * Each search is a depth-first walk in child order that tests a widget before its children, stops
 * at the first match, and never enters a widget that is not drawn, so a hidden subtree is skipped
 * whole. Clicks, typing and selection are done by emitting signals or setting values directly, not
 * by sending input events; clickPointOf instead maps a widget point into X11 window coordinates
 * for a tool that sends real input.
 */
#include "platform/gtk/WidgetQuery.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <functional>

namespace ulvo {

namespace {

bool drawn(GtkWidget* widget) {
    // Being mapped already requires the widget and all its ancestors to be visible in a shown
    // window.
    if (!gtk_widget_get_mapped(widget)) return false;
    // Only the direct parent is checked: a child of a revealer counts once its reveal has
    // finished, not while it is opening or closing.
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_REVEALER(parent)) {
        return gtk_revealer_get_child_revealed(GTK_REVEALER(parent));
    }
    return true;
}

// Label text, button label, widget name and tooltip are tried in that order; any exact match is
// enough.
bool shows(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) return true;
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (label && text == label) return true;
    }
    const char* name = gtk_widget_get_name(widget);
    if (name && text == name) return true;
    const char* tooltip = gtk_widget_get_tooltip_text(widget);
    return tooltip && text == tooltip;
}

GtkWidget* find(GtkWidget* root, const std::function<bool(GtkWidget*)>& test) {
    if (!drawn(root)) return nullptr;
    if (test(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = find(child, test)) return found;
    }
    return nullptr;
}

bool hasClickGesture(GtkWidget* widget) {
    // The list model and each item taken from it carry a reference, released here.
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        GObject* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        found = GTK_IS_GESTURE_CLICK(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

}  // namespace

bool widgetShows(GtkWidget* root, const std::string& text) {
    return widgetShowing(root, text) != nullptr;
}

GtkWidget* widgetShowing(GtkWidget* root, const std::string& text) {
    return find(root, [&](GtkWidget* widget) { return shows(widget, text); });
}

bool clickButtonShowing(GtkWidget* root, const std::string& text) {
    GtkWidget* button = find(root, [&](GtkWidget* widget) {
        // Matches a button by its own label, name or tooltip or by any drawn widget inside it;
        // since parents are tested first, the outermost matching button wins.
        return GTK_IS_BUTTON(widget) && gtk_widget_is_sensitive(widget) &&
               (shows(widget, text) || widgetShows(widget, text));
    });
    if (!button) return false;
    // Emitting "clicked" runs the button's handlers without a pointer event; insensitive buttons
    // were excluded above, as a person could not click them.
    g_signal_emit_by_name(button, "clicked");
    return true;
}

bool clickRowShowing(GtkWidget* root, const std::string& text) {
    GtkWidget* row = find(root, [&](GtkWidget* widget) {
        // As parents are tested first, the outermost widget with a click gesture that contains the
        // text is picked.
        return hasClickGesture(widget) && widgetShows(widget, text);
    });
    if (!row) return false;
    GListModel* controllers = gtk_widget_observe_controllers(row);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller)) {
            // Only the first click gesture gets "released", with one press at the point (1, 1) of
            // the row.
            g_signal_emit_by_name(controller, "released", 1, 1.0, 1.0);
            g_object_unref(controller);
            break;
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return true;
}

bool enterText(GtkWidget* root, const std::string& name, const std::string& text) {
    GtkWidget* entry = find(root, [&](GtkWidget* widget) {
        // Both the outer entry and editable widgets inside it match GTK_IS_EDITABLE; the name test
        // decides which is found first.
        return GTK_IS_EDITABLE(widget) && name == gtk_widget_get_name(widget);
    });
    if (!entry) return false;
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    return true;
}

bool selectDropDownItem(GtkWidget* root, const std::string& name, const std::string& text) {
    GtkWidget* dropDown = find(root, [&](GtkWidget* widget) {
        return GTK_IS_DROP_DOWN(widget) && name == gtk_widget_get_name(widget);
    });
    GListModel* items = dropDown ? gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown)) : nullptr;
    // Only a drop-down built on a GtkStringList is searched; any other model gives false.
    if (!items || !GTK_IS_STRING_LIST(items)) return false;
    for (guint i = 0; i < g_list_model_get_n_items(items); ++i) {
        // The first item with exactly this text is selected; later duplicates are never reached.
        if (text == gtk_string_list_get_string(GTK_STRING_LIST(items), i)) {
            gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), i);
            return true;
        }
    }
    return false;
}

int countLabelsShowing(GtkWidget* root, const std::string& text) {
    if (!drawn(root)) return 0;
    // No early stop: every drawn label counts, the root itself and labels nested inside buttons
    // included.
    int count = GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root)) ? 1 : 0;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        count += countLabelsShowing(child, text);
    }
    return count;
}

std::optional<WindowPoint> clickPointOf(GtkWidget* widget, double across, double down) {
    if (!widget || !drawn(widget)) return std::nullopt;
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    // The point in the widget's own coordinates: a 100 by 40 widget with the defaults gives (50,
    // 20).
    graphene_point_t middle =
        GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget) * across),
                            static_cast<float>(gtk_widget_get_height(widget) * down));
    graphene_point_t inNative{};
    // Fails when the two widgets have no common transform, as for a widget outside a window.
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inNative)) {
        return std::nullopt;
    }
    // The native's own origin may sit inside its surface (decorations).
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    // Coordinates are truncated toward zero, so 50.7 becomes 50.
    return WindowPoint{gdk_x11_surface_get_xid(surface), static_cast<int>(inNative.x + offsetX),
                       static_cast<int>(inNative.y + offsetY)};
}

std::pair<int, int> widgetSize(GtkWidget* widget) {
    return {gtk_widget_get_width(widget), gtk_widget_get_height(widget)};
}

std::optional<LabelPlacement> labelPlacement(GtkWidget* root, const std::string& text,
                                             const std::string& boxClass) {
    GtkWidget* label = widgetShowing(root, text);
    // Only the first showing widget is tried: if a button or a named widget matches first, the
    // result is absent even when a label further on shows the text.
    if (!label || !GTK_IS_LABEL(label)) return std::nullopt;
    GtkWidget* box = gtk_widget_get_parent(label);
    // The search starts at the parent, so a label that itself has the class is not its own box.
    while (box && !gtk_widget_has_css_class(box, boxClass.c_str()))
        box = gtk_widget_get_parent(box);
    graphene_rect_t bounds;
    if (!box || !gtk_widget_compute_bounds(label, box, &bounds)) return std::nullopt;
    LabelPlacement placement;
    placement.ellipsized = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)));
    placement.boxHeight = gtk_widget_get_height(box);
    placement.box = box;
    // Box 300 by 48 and label at (12, 10) sized 200 by 20: right edge 212 and bottom 30 fit, so
    // true.
    placement.insideBox = bounds.origin.x >= 0 && bounds.origin.y >= 0 &&
                          bounds.origin.x + bounds.size.width <= gtk_widget_get_width(box) &&
                          bounds.origin.y + bounds.size.height <= placement.boxHeight;
    return placement;
}

std::vector<std::pair<int, int>> sizesOfClass(GtkWidget* root, const std::string& styleClass) {
    std::vector<std::pair<int, int>> sizes;
    // Only the widget's own visible flag prunes the walk here; mapping and revealers are not
    // checked.
    if (!gtk_widget_get_visible(root)) return sizes;
    if (gtk_widget_has_css_class(root, styleClass.c_str())) sizes.push_back(widgetSize(root));
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        const auto inner = sizesOfClass(child, styleClass);
        sizes.insert(sizes.end(), inner.begin(), inner.end());
    }
    return sizes;
}

bool hasAccessibleLabel(GtkWidget* widget, const std::string& text) {
    // Returns NULL on a match, otherwise a message that has to be freed.
    char* mismatch = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str());
    const bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
}

void releaseWidget(GtkWidget* widget) {
    // Sinking first makes the unref free a floating widget; one that already has an owner gets one
    // reference added and taken away, ending as it was.
    g_object_unref(g_object_ref_sink(widget));
}

std::string tooltipOf(GtkWidget* widget) {
    const char* tooltip = gtk_widget_get_tooltip_text(widget);
    return tooltip ? tooltip : "";
}

GtkWidget* focusedWidget(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    // A widget that is not in any window has no root, giving null.
    return root ? gtk_root_get_focus(root) : nullptr;
}

}  // namespace ulvo
