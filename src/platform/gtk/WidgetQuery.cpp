#include "platform/gtk/WidgetQuery.h"

#include <gtk/gtk.h>

#include <functional>

namespace ulvo {

namespace {

bool drawn(GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget)) return false;
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_REVEALER(parent)) {
        return gtk_revealer_get_child_revealed(GTK_REVEALER(parent));
    }
    return true;
}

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
    return find(root, [&](GtkWidget* widget) { return shows(widget, text); }) != nullptr;
}

bool clickButtonShowing(GtkWidget* root, const std::string& text) {
    GtkWidget* button = find(root, [&](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && gtk_widget_is_sensitive(widget) &&
               (shows(widget, text) || widgetShows(widget, text));
    });
    if (!button) return false;
    g_signal_emit_by_name(button, "clicked");
    return true;
}

bool clickRowShowing(GtkWidget* root, const std::string& text) {
    GtkWidget* row = find(root, [&](GtkWidget* widget) {
        return hasClickGesture(widget) && widgetShows(widget, text);
    });
    if (!row) return false;
    GListModel* controllers = gtk_widget_observe_controllers(row);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller)) {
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
        return GTK_IS_EDITABLE(widget) && name == gtk_widget_get_name(widget);
    });
    if (!entry) return false;
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    return true;
}

int countLabelsShowing(GtkWidget* root, const std::string& text) {
    if (!drawn(root)) return 0;
    int count = GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root)) ? 1 : 0;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        count += countLabelsShowing(child, text);
    }
    return count;
}

}  // namespace ulvo
