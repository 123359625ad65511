// Looking into the shell's widget tree as a person looks at the window: for
// tests and the control channel. A widget "shows" a text when it is a label
// with that text, a button with that label, or a widget with that name or
// tooltip. Only widgets that are drawn count (visible, with their parents).
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

// Whether a drawn widget under `root` shows `text`.
bool widgetShows(GtkWidget* root, const std::string& text);
// Clicks the first drawn, sensitive button under `root` that shows `text`.
// False when there is none.
bool clickButtonShowing(GtkWidget* root, const std::string& text);
// Clicks (press and release) the first drawn widget under `root` that has a
// click gesture and shows `text` somewhere inside it (a list row).
bool clickRowShowing(GtkWidget* root, const std::string& text);
// Types `text` into the drawn entry named `name` under `root` (replacing
// what it held). False when there is none.
bool enterText(GtkWidget* root, const std::string& name, const std::string& text);
// The number of drawn labels under `root` whose text is `text`.
int countLabelsShowing(GtkWidget* root, const std::string& text);

}  // namespace ulvo
