/*
 * Brings containers and labels to wanted contents while making no change when they already match,
 * so a sync that finds nothing changed touches no widget. The rest are small factories: an overlay
 * that fills its space, and a scrim box holding one card, returned through an out parameter.
 */
#include "platform/gtk/WidgetTree.h"

#include <algorithm>

#include "platform/gtk/FrameBox.h"
#include "platform/ui/View.h"

namespace ulvo {

void setOverlayChildren(GtkWidget* overlay, GtkWidget* child,
                        const std::vector<GtkWidget*>& overlays) {
    if (gtk_overlay_get_child(GTK_OVERLAY(overlay)) != child) {
        if (child) detachWidget(child);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), child);
    }
    // The main child is left out, so this list holds only the overlays, in order.
    std::vector<GtkWidget*> current;
    for (GtkWidget* widget = gtk_widget_get_first_child(overlay); widget;
         widget = gtk_widget_get_next_sibling(widget)) {
        if (widget != child) current.push_back(widget);
    }
    // Order matters: the same widgets in another order differ and cause a full rebuild.
    if (current == overlays) return;
    // All current overlays are removed and the wanted ones added back, including those in both
    // lists.
    for (GtkWidget* widget : current)
        gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), widget);
    for (GtkWidget* widget : overlays) {
        detachWidget(widget);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
    }
}

void setBoxChildren(GtkWidget* box, const std::vector<GtkWidget*>& children) {
    std::vector<GtkWidget*> current;
    for (GtkWidget* widget = gtk_widget_get_first_child(box); widget;
         widget = gtk_widget_get_next_sibling(widget)) {
        current.push_back(widget);
    }
    // From [a, b] to [b, a], both are removed, then b and a appended in that order.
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

bool sourceChanged(GtkWidget* widget, const std::string& source) {
    const char* old = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "ulvo-source"));
    // A widget with no stored source always reports a change, even for an empty source; the new
    // source is stored only when it differs.
    if (old && source == old) return false;
    g_object_set_data_full(G_OBJECT(widget), "ulvo-source", g_strdup(source.c_str()), g_free);
    return true;
}

void applyViewState(GtkWidget* widget, const View& view) {
    gtk_widget_set_visible(widget, !view.isHidden());
    // Alpha is clamped into range: 1.5 gives 1.0 and -0.2 gives 0.0.
    gtk_widget_set_opacity(widget, std::clamp(view.alpha(), 0.0, 1.0));
}

GtkWidget* newFillingOverlay() {
    GtkWidget* widget = gtk_overlay_new();
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    return widget;
}

GtkWidget* newCard(GtkAlign valign, GtkWidget** card) {
    GtkWidget* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(scrim, "ulvo-scrim");
    *card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_add_css_class(*card, "ulvo-card");
    gtk_widget_set_valign(*card, valign);
    // With vexpand the card takes the scrim's spare height, and valign places it inside that
    // space.
    gtk_widget_set_vexpand(*card, TRUE);
    gtk_box_append(GTK_BOX(scrim), *card);
    return scrim;
}

}  // namespace ulvo
