/*
 * A GTK widget that places its children at rectangles given in a model coordinate space and maps
 * those rectangles onto its real size. frameBoxSetChildren stores a copy of each child's Rect on
 * the child under kFrameKey and puts the children into the box in the given order. At each
 * allocation the box reads those Rects and maps every one through frameBoxPlace, one axis at a
 * time. frameBoxSetModelSize sets the space the Rects are written in; changing it, or any Rect,
 * queues a new allocation. detachWidget takes a widget out of whichever container holds it.
 */
#include "platform/gtk/FrameBox.h"

#include <gtk/gtk.h>

#include <cmath>

namespace ulvo {

namespace {

constexpr const char* kFrameKey = "ulvo-frame";

// Instance struct: the GtkWidget parent must be the first member for the GObject casts, and the
// model size is what child frames are measured against.
struct UlvoFrameBox {
    GtkWidget parent;
    double modelWidth;
    double modelHeight;
};

struct UlvoFrameBoxClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(UlvoFrameBox, ulvo_frame_box, GTK_TYPE_WIDGET)

UlvoFrameBox* asBox(GtkWidget* widget) {
    return reinterpret_cast<UlvoFrameBox*>(widget);
}

// Null for a child that was never given a frame; such a child fills the whole box.
const Rect* frameOf(GtkWidget* child) {
    return static_cast<const Rect*>(g_object_get_data(G_OBJECT(child), kFrameKey));
}

// A custom GtkWidget has to unparent its own children, so this runs before chaining up.
void ulvo_frame_box_dispose(GObject* object) {
    GtkWidget* child = nullptr;
    while ((child = gtk_widget_get_first_child(GTK_WIDGET(object))))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(ulvo_frame_box_parent_class)->dispose(object);
}

void ulvo_frame_box_measure(GtkWidget* widget, GtkOrientation orientation, int /*forSize*/,
                            int* minimum, int* natural, int* minimumBaseline,
                            int* naturalBaseline) {
    // Children are placed, not stacked: the box asks for nothing itself, and
    // its parent gives it the page's room.
    int childMinimum = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_visible(child)) continue;
        int min = 0, nat = 0;
        gtk_widget_measure(child, orientation, -1, &min, &nat, nullptr, nullptr);
        childMinimum = std::max(childMinimum, min);
    }
    *minimum = childMinimum;
    *natural = std::max(childMinimum, 1);
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

// Model size is read fresh on every pass, so frameBoxSetModelSize only has to queue an allocation.
void ulvo_frame_box_size_allocate(GtkWidget* widget, int width, int height, int /*baseline*/) {
    const UlvoFrameBox* box = asBox(widget);
    const Size model{box->modelWidth, box->modelHeight};
    const Size actual{static_cast<double>(width), static_cast<double>(height)};
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_visible(child)) continue;
        const Rect* frame = frameOf(child);
        const Rect place = frame ? frameBoxPlace(*frame, model, actual) : Rect{{0, 0}, actual};
        int min = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min, nullptr, nullptr, nullptr);
        // A child never gets less than its minimum width, even if the scaled frame is narrower.
        const int childWidth = std::max(min, static_cast<int>(std::lround(place.size.width)));
        // Height is measured for the width just chosen, so text that wraps can ask for more
        // height.
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, childWidth, &min, nullptr, nullptr,
                           nullptr);
        const int childHeight = std::max(min, static_cast<int>(std::lround(place.size.height)));
        const GtkAllocation allocation{static_cast<int>(std::lround(place.origin.x)),
                                       static_cast<int>(std::lround(place.origin.y)), childWidth,
                                       childHeight};
        gtk_widget_size_allocate(child, &allocation, -1);
    }
}

void ulvo_frame_box_class_init(UlvoFrameBoxClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ulvo_frame_box_dispose;
    GTK_WIDGET_CLASS(klass)->measure = ulvo_frame_box_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = ulvo_frame_box_size_allocate;
}

void ulvo_frame_box_init(UlvoFrameBox* box) {
    box->modelWidth = kDefaultScreenSize.width;
    box->modelHeight = kDefaultScreenSize.height;
    // Children placed partly outside the box are clipped rather than drawn over their neighbours.
    gtk_widget_set_overflow(GTK_WIDGET(box), GTK_OVERFLOW_HIDDEN);
}

// One axis: spans, sticks to the far edge, or scales.
std::pair<double, double> placeAxis(double origin, double length, double model, double actual) {
    // Half a pixel of tolerance, so frames that came from rounded numbers still count as spanning
    // or edge-bound.
    constexpr double kSlack = 0.5;
    // With no model size there is nothing to scale against, so the frame is used as it is.
    if (model <= 0) return {origin, length};
    // Spans the model, e.g. 0/390 in a 390 model becomes 0/780 in a 780 box.
    if (std::abs(origin) < kSlack && std::abs(length - model) < kSlack) return {0, actual};
    // Ends at the far edge, e.g. 290+100 in a 390 model becomes 680/100 in 780: it keeps its
    // length and stays on that edge.
    if (origin > 0 && std::abs(origin + length - model) < kSlack) {
        return {actual - length, length};
    }
    // Anything else scales, e.g. 10/100 with 390 to 780 gives a ratio of 2, so 20/200.
    const double ratio = actual / model;
    return {origin * ratio, length * ratio};
}

}  // namespace

GtkWidget* frameBoxNew() {
    return GTK_WIDGET(g_object_new(ulvo_frame_box_get_type(), nullptr));
}

void frameBoxSetModelSize(GtkWidget* widget, Size size) {
    UlvoFrameBox* box = asBox(widget);
    // Exact comparison skips reallocation when the same size is set again.
    if (box->modelWidth == size.width && box->modelHeight == size.height) return;
    box->modelWidth = size.width;
    box->modelHeight = size.height;
    gtk_widget_queue_allocate(widget);
}

Rect frameBoxPlace(Rect frame, Size modelSize, Size actual) {
    const auto [x, width] =
        placeAxis(frame.origin.x, frame.size.width, modelSize.width, actual.width);
    const auto [y, height] =
        placeAxis(frame.origin.y, frame.size.height, modelSize.height, actual.height);
    return {{x, y}, {width, height}};
}

// Uses the container's own removal call where one is known, so the container's internal state
// stays consistent; any other parent falls back to a plain unparent.
void detachWidget(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent) return;
    // Removal drops the container's reference; this one keeps the widget alive until the caller
    // reparents it.
    g_object_ref(widget);
    if (GTK_IS_BOX(parent)) {
        gtk_box_remove(GTK_BOX(parent), widget);
    } else if (GTK_IS_OVERLAY(parent)) {
        if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget) {
            gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
        } else {
            gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
        }
    } else if (GTK_IS_STACK(parent)) {
        gtk_stack_remove(GTK_STACK(parent), widget);
    } else if (GTK_IS_REVEALER(parent)) {
        gtk_revealer_set_child(GTK_REVEALER(parent), nullptr);
    } else if (GTK_IS_CENTER_BOX(parent)) {
        GtkCenterBox* center = GTK_CENTER_BOX(parent);
        if (gtk_center_box_get_start_widget(center) == widget) {
            gtk_center_box_set_start_widget(center, nullptr);
        } else if (gtk_center_box_get_center_widget(center) == widget) {
            gtk_center_box_set_center_widget(center, nullptr);
        } else {
            gtk_center_box_set_end_widget(center, nullptr);
        }
    } else if (GTK_IS_WINDOW(parent)) {
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    } else if (GTK_IS_VIEWPORT(parent)) {
        gtk_viewport_set_child(GTK_VIEWPORT(parent), nullptr);
    } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
    } else if (GTK_IS_FIXED(parent)) {
        gtk_fixed_remove(GTK_FIXED(parent), widget);
    } else if (GTK_IS_BUTTON(parent)) {
        gtk_button_set_child(GTK_BUTTON(parent), nullptr);
    } else {
        gtk_widget_unparent(widget);
    }
    g_object_unref(widget);
}

// Frames are copied, so the caller's vector need not outlive the call.
void frameBoxSetChildren(GtkWidget* box, const std::vector<std::pair<GtkWidget*, Rect>>& children) {
    // Frames first: they are read at the next allocation.
    for (const auto& [child, frame] : children) {
        const Rect* old = frameOf(child);
        // Reallocation is queued only when a frame actually changed.
        if (!old || !(*old == frame)) {
            g_object_set_data_full(G_OBJECT(child), kFrameKey, new Rect(frame),
                                   [](gpointer data) { delete static_cast<Rect*>(data); });
            gtk_widget_queue_allocate(box);
        }
    }
    // Children that are already present in exactly this order and with no extras skip the unparent
    // and reparent below.
    GtkWidget* current = gtk_widget_get_first_child(box);
    bool same = true;
    for (const auto& [child, frame] : children) {
        if (current != child) {
            same = false;
            break;
        }
        current = gtk_widget_get_next_sibling(current);
    }
    if (same && !current) return;
    // Order changed, so every current child is removed and the list is rebuilt from scratch in the
    // given order.
    while (GtkWidget* child = gtk_widget_get_first_child(box))
        gtk_widget_unparent(child);
    for (const auto& [child, frame] : children) {
        // A child may still sit in another container; it must have no parent before
        // gtk_widget_set_parent.
        detachWidget(child);
        gtk_widget_set_parent(child, box);
    }
}

}  // namespace ulvo
