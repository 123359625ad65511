// A GTK container that lays its children out by the page model's frames.
// The model is laid out for a phone-sized page; the window is another size,
// so each child follows the page the way its frame says it should: a child
// that spans the model parent's whole width (or height) spans the real one,
// a child that touches the bottom (or right) edge stays on it, and any other
// frame scales with the parent.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

GtkWidget* frameBoxNew();
// The size the children's frames were laid out in.
void frameBoxSetModelSize(GtkWidget* box, Size size);
// Makes `children` the box's children, back to front, each with its frame.
// Children already in place keep their widget; others are taken from their
// old parent.
void frameBoxSetChildren(GtkWidget* box, const std::vector<std::pair<GtkWidget*, Rect>>& children);

// Where a child with `frame` in a model parent of `modelSize` goes in a
// parent of `actual` size.
Rect frameBoxPlace(Rect frame, Size modelSize, Size actual);

// Takes `widget` out of whatever GTK container holds it.
void detachWidget(GtkWidget* widget);

}  // namespace ulvo
