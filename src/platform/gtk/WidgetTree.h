// Small operations on GTK widget trees that the screen's renderers share:
// setting a container's children without touching what is already in place,
// and the few containers several of them make.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace ulvo {

class View;

// Sets the overlay's main child and its overlays (back to front), leaving
// what is already in place.
void setOverlayChildren(GtkWidget* overlay, GtkWidget* child,
                        const std::vector<GtkWidget*>& overlays);
// Makes `children` the box's children, in order.
void setBoxChildren(GtkWidget* box, const std::vector<GtkWidget*>& children);
void setLabelText(GtkWidget* label, const std::string& text);
// Whether `source` (what a picture shows) differs from what the widget was
// last given; remembers it. A picture is only set again when it changes.
bool sourceChanged(GtkWidget* widget, const std::string& source);
// The view's hidden flag and alpha.
void applyViewState(GtkWidget* widget, const View& view);

// An overlay that takes all the room it is given.
GtkWidget* newFillingOverlay();
// A card over a dimmed window (alerts, the share sheet): the scrim, with the
// card to fill in `card`.
GtkWidget* newCard(GtkAlign valign, GtkWidget** card);

}  // namespace ulvo
