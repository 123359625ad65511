// The application's own settings page on the desktop (what the phone's
// settings app shows for it): the position used when the desktop has no
// location service (a town picked from a list, or coordinates typed), and
// the configuration environment (read at the next launch). With GeoClue on
// the system, positions come from it and the page says so. A window over
// the main one; changes apply when saved.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocationManager.h"

typedef struct _GtkWindow GtkWindow;

namespace ulvo {

class Platform;

// User-defaults key and values of the configuration environment.
inline constexpr const char* kEnvironmentKey = "WZConfManagerEnvironment";
inline constexpr const char* kProductionEnvironment = "WZAppEnvProduction";
inline constexpr const char* kStageEnvironment = "WZAppEnvStage";

// A coordinate typed by a person: a decimal point or comma, blanks around.
std::optional<double> parseCoordinate(std::string_view text);

// A place the page offers to pick instead of typing coordinates.
struct Place {
    const char* name;
    double latitude;
    double longitude;
};
// Norwegian towns, in the order the page lists them (alphabetical).
const std::vector<Place>& norwegianPlaces();

// Shows the page (one at a time), over `parent` when given; `closed` runs
// when it closes.
void showSettingsPage(Platform& platform, GtkWindow* parent, std::function<void()> closed = {});
// The page's window while it is open, else null.
GtkWindow* openSettingsPage();
// Closes the page if it is open (the end of a run).
void closeSettingsPage();

}  // namespace ulvo
