// Looking into the shell's widget tree as a person looks at the window: for
// tests and the control channel. A widget "shows" a text when it is a label
// with that text, a button with that label, or a widget with that name or
// tooltip. Only widgets that are drawn count (visible, with their parents).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

// Whether a drawn widget under `root` shows `text`.
bool widgetShows(GtkWidget* root, const std::string& text);
// The first drawn widget under `root` (depth first) that shows `text`.
GtkWidget* widgetShowing(GtkWidget* root, const std::string& text);
// Clicks the first drawn, sensitive button under `root` that shows `text`.
// False when there is none.
bool clickButtonShowing(GtkWidget* root, const std::string& text);
// Clicks (press and release) the first drawn widget under `root` that has a
// click gesture and shows `text` somewhere inside it (a list row).
bool clickRowShowing(GtkWidget* root, const std::string& text);
// Types `text` into the drawn entry named `name` under `root` (replacing
// what it held). False when there is none.
bool enterText(GtkWidget* root, const std::string& name, const std::string& text);
// Picks the item `text` in the drawn drop-down named `name` under `root`.
// False when there is no such drop-down or item.
bool selectDropDownItem(GtkWidget* root, const std::string& name, const std::string& text);
// The number of drawn labels under `root` whose text is `text`.
int countLabelsShowing(GtkWidget* root, const std::string& text);

// Where a person clicks `widget` in X11 terms: the X window of the surface
// it is drawn on (the window's, a popover's) and the point in it, at
// `across` and `down` (fractions of its width and height; the middle by
// default). Absent when it is not drawn or the display is not X11.
struct WindowPoint {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
};
std::optional<WindowPoint> clickPointOf(GtkWidget* widget, double across = 0.5, double down = 0.5);
// The widget's width and height as laid out.
std::pair<int, int> widgetSize(GtkWidget* widget);
// How a drawn label under `root` showing `text` sits in the nearest widget
// around it with the style class `boxClass` (a list row: "ulvo-cell").
// Absent when there is no such label or box.
struct LabelPlacement {
    bool ellipsized = false;  // its text is cut with an ellipsis
    bool insideBox = false;   // it lies wholly inside the box
    int boxHeight = 0;
    GtkWidget* box = nullptr;
};
std::optional<LabelPlacement> labelPlacement(GtkWidget* root, const std::string& text,
                                             const std::string& boxClass);
// The laid-out sizes of the drawn widgets under `root` with the style class
// `styleClass`, depth first.
std::vector<std::pair<int, int>> sizesOfClass(GtkWidget* root, const std::string& styleClass);
// The widget's accessible label (what a screen reader says) is `text`.
bool hasAccessibleLabel(GtkWidget* widget, const std::string& text);
// The widget's tooltip ("" without one).
std::string tooltipOf(GtkWidget* widget);
// The widget that has the keyboard focus in `widget`'s window, if any.
GtkWidget* focusedWidget(GtkWidget* widget);
// Drops a widget made for a test and never put in a window.
void releaseWidget(GtkWidget* widget);

}  // namespace ulvo
