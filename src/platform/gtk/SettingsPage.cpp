/*
 * Builds a single settings window where the user sets a fallback position, by picking a place or
 * typing coordinates, and chooses the configuration environment; both are kept in the platform's
 * user defaults. showSettingsPage makes the window, attaches a heap Page to it and fills the grid
 * row by row. The row builders store their widgets in that Page, and the button handlers read them
 * back when saving or forgetting. One static slot records the open window, so a second request
 * only raises it; the window's destroy handler empties the slot and runs the caller's closed
 * callback.
 */
#include "platform/gtk/SettingsPage.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "platform/Platform.h"
#include "platform/gtk/DesktopLocationManager.h"
#include "platform/gtk/Signals.h"

namespace ulvo {

namespace {

// Owned by the window through its object data and deleted with it. The row builders fill in the
// widget pointers, and the handlers that capture this Page live on widgets of the same window.
struct Page {
    Platform* platform;
    GtkWidget* latitude;
    GtkWidget* longitude;
    GtkWidget* environment;
    GtkWidget* status;
    std::function<void()> closed;
};

// A function-local static that holds the open window or null.
GtkWindow*& openPage() {
    static GtkWindow* window = nullptr;
    return window;
}

void setStatus(Page* page, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(page->status), text.c_str());
}

void positionChanged(Platform& platform) {
    // Only a settings-backed location manager is told; with any other kind nothing happens.
    if (auto manager =
            std::dynamic_pointer_cast<SettingsLocationManager>(platform.locationManager())) {
        manager->positionChanged();
    }
}

void save(Page* page) {
    const auto latitude = parseCoordinate(gtk_editable_get_text(GTK_EDITABLE(page->latitude)));
    const auto longitude = parseCoordinate(gtk_editable_get_text(GTK_EDITABLE(page->longitude)));
    // Bounds are inclusive: 90 and −180 pass, while 90.5 fails. On bad input nothing is stored,
    // not even the environment choice.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
        setStatus(page, "Ugyldig posisjon: breddegrad −90 til 90, lengdegrad −180 til 180");
        return;
    }
    Location location;
    location.latitude = *latitude;
    location.longitude = *longitude;
    UserDefaults& defaults = page->platform->defaults();
    storeSettingsPosition(defaults, location);
    // Index 1 stores the stage environment; any other value, including no selection, stores
    // production.
    const guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(page->environment));
    defaults.setObject(Value(chosen == 1 ? kStageEnvironment : kProductionEnvironment),
                       kEnvironmentKey);
    defaults.synchronize();
    positionChanged(*page->platform);
    setStatus(page, "Lagret");
}

void forget(Page* page) {
    // Clears the stored position and both fields; the environment setting stays as it is.
    storeSettingsPosition(page->platform->defaults(), std::nullopt);
    gtk_editable_set_text(GTK_EDITABLE(page->latitude), "");
    gtk_editable_set_text(GTK_EDITABLE(page->longitude), "");
    positionChanged(*page->platform);
    setStatus(page, "Posisjonen er fjernet");
}

// The label goes in column 0 and the field, stretched to the width, in column 1; the field is
// returned so the caller can keep it.
GtkWidget* labelled(GtkWidget* grid, int row, const char* text, GtkWidget* field) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_widget_set_hexpand(field, TRUE);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
    return field;
}

}  // namespace

// Accepts a decimal comma and an optional leading plus: " +10,75 " trims to "+10,75", becomes
// "10.75", then 10.75. from_chars reads only the '.' form, does not take '+' and ignores the
// locale, hence both rewrites.
std::optional<double> parseCoordinate(std::string_view text) {
    // Only spaces and tabs are trimmed; a newline stays and makes the parse fail below.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string normal(text);
    for (char& c : normal) {
        if (c == ',') c = '.';
    }
    if (!normal.empty() && normal.front() == '+') normal.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // Rejects trailing text ("59.9N" stops at the N), an empty string, and infinity or NaN, which
    // from_chars would otherwise accept.
    if (error != std::errc() || end != normal.data() + normal.size() || normal.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

const std::vector<Place>& norwegianPlaces() {
    // Built once. The order matters to the picker: entry i in the drop-down is place i−1, after
    // the prompt at index 0.
    static const std::vector<Place> places = {
        {"Alta", 69.9689, 23.2716},        {"Bergen", 60.3913, 5.3221},
        {"Bodø", 67.2804, 14.4049},        {"Drammen", 59.7439, 10.2045},
        {"Fredrikstad", 59.2181, 10.9298}, {"Hamar", 60.7945, 11.0680},
        {"Hammerfest", 70.6634, 23.6821},  {"Haugesund", 59.4138, 5.2680},
        {"Kirkenes", 69.7271, 30.0450},    {"Kristiansand", 58.1599, 8.0182},
        {"Lillehammer", 61.1153, 10.4662}, {"Molde", 62.7375, 7.1591},
        {"Narvik", 68.4385, 17.4273},      {"Oslo", 59.9139, 10.7522},
        {"Stavanger", 58.9700, 5.7331},    {"Tromsø", 69.6492, 18.9553},
        {"Trondheim", 63.4305, 10.3951},   {"Tønsberg", 59.2675, 10.4076},
        {"Ålesund", 62.4722, 6.1495},
    };
    return places;
}

GtkWindow* openSettingsPage() {
    return openPage();
}

void closeSettingsPage() {
    // Destroying the window runs its destroy handler, which clears the slot and runs closed; with
    // no page open nothing happens.
    if (GtkWindow* window = openPage()) gtk_window_destroy(window);
}

namespace {

// The page's window, the open page until it is destroyed; then `closed` of
// its Page runs.
GtkWidget* newPageWindow(GtkWindow* parent) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Innstillinger – Ulvo");
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
        // With a parent, the page stays above the main window and is destroyed along with it.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    // 380 pixels wide; -1 leaves the height to the content.
    gtk_window_set_default_size(GTK_WINDOW(window), 380, -1);
    openPage() = GTK_WINDOW(window);
    connectSignal<void()>(window, "destroy", [window] {
        openPage() = nullptr;
        auto* page = static_cast<Page*>(g_object_get_data(G_OBJECT(window), "ulvo-settings"));
        // The Page may be absent if the window dies before it is attached; exchange empties closed
        // before the call, so it runs at most once.
        if (page && page->closed) std::exchange(page->closed, nullptr)();
    });
    return window;
}

// The grid the rows go in, under a heading that says where positions come
// from.
GtkWidget* newPageGrid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    // The same 16-pixel margin on all four sides.
    for (const auto margin : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                              &gtk_widget_set_margin_start, &gtk_widget_set_margin_end}) {
        margin(grid, 16);
    }
    // The heading's text depends on whether the desktop location service reports itself available.
    const bool geoClue = GeoClueLocationManager::available();
    GtkWidget* heading = gtk_label_new(
        geoClue ? "Maskinens stedstjenester (GeoClue) gir posisjonen. Værsiden for din posisjon "
                  "bruker den; et sted valgt her brukes når stedstjenestene ikke svarer."
                : "Posisjon når maskinen ikke har stedstjenester. Værsiden for din posisjon "
                  "bruker den: velg et sted, eller skriv inn koordinater.");
    gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_grid_attach(GTK_GRID(grid), heading, 0, 0, 2, 1);
    return grid;
}

// Rows 1 to 3: the place picker and the coordinates, filled in with the
// stored position.
void addPositionRows(GtkWidget* grid, Page* page) {
    // Index 0 is the prompt, so place indices are shifted by one; the nullptr ends the list, as
    // gtk_drop_down_new_from_strings requires.
    std::vector<const char*> names = {"Velg sted …"};
    for (const auto& place : norwegianPlaces())
        names.push_back(place.name);
    names.push_back(nullptr);
    GtkWidget* places = labelled(grid, 1, "Sted", gtk_drop_down_new_from_strings(names.data()));
    gtk_widget_set_name(places, "place");
    gtk_accessible_update_property(GTK_ACCESSIBLE(places), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sted",
                                   -1);
    page->latitude = labelled(grid, 2, "Breddegrad", gtk_entry_new());
    page->longitude = labelled(grid, 3, "Lengdegrad", gtk_entry_new());
    gtk_widget_set_name(page->latitude, "latitude");
    gtk_widget_set_name(page->longitude, "longitude");
    gtk_accessible_update_property(GTK_ACCESSIBLE(page->latitude), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Breddegrad", -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(page->longitude), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Lengdegrad", -1);
    // A stored position is shown to six decimals; a picked place fills in four, as many as the
    // table has.
    if (const auto position = settingsPosition(page->platform->defaults())) {
        gtk_editable_set_text(GTK_EDITABLE(page->latitude),
                              fmt::format("{:.6f}", position->latitude).c_str());
        gtk_editable_set_text(GTK_EDITABLE(page->longitude),
                              fmt::format("{:.6f}", position->longitude).c_str());
    }
    // A picked place fills in its coordinates; saving stores them.
    connectSignal<void(GParamSpec*)>(places, "notify::selected", [page, places](GParamSpec*) {
        const guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(places));
        // Ignores the prompt and any index past the table, which also covers the drop-down's
        // no-selection value. Example: index 2 gives places[1], Bergen.
        if (chosen == 0 || chosen > norwegianPlaces().size()) return;
        const Place& place = norwegianPlaces()[chosen - 1];
        gtk_editable_set_text(GTK_EDITABLE(page->latitude),
                              fmt::format("{:.4f}", place.latitude).c_str());
        gtk_editable_set_text(GTK_EDITABLE(page->longitude),
                              fmt::format("{:.4f}", place.longitude).c_str());
    });
}

// Row 4: the configuration environment, as stored.
void addEnvironmentRow(GtkWidget* grid, Page* page) {
    const char* environments[] = {"Produksjon", "Test (stage)", nullptr};
    page->environment = labelled(grid, 4, "Miljø (ved neste oppstart)",
                                 gtk_drop_down_new_from_strings(environments));
    gtk_widget_set_name(page->environment, "environment");
    const auto stored = page->platform->defaults().stringForKey(kEnvironmentKey);
    // Only a stored stage value selects the second entry; an absent or other value shows
    // production, the same way save writes it.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(page->environment),
                               stored && *stored == kStageEnvironment ? 1 : 0);
}

// Row 5: close, forget and save; row 6: the status line that answers them.
void addButtonRows(GtkWidget* grid, Page* page, GtkWidget* window) {
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* clear = gtk_button_new_with_label("Fjern posisjon");
    GtkWidget* store = gtk_button_new_with_label("Lagre");
    gtk_widget_set_name(store, "save");
    gtk_widget_add_css_class(store, "suggested-action");
    connectSignal<void()>(clear, "clicked", [page] { forget(page); });
    connectSignal<void()>(store, "clicked", [page] { save(page); });
    GtkWidget* close = gtk_button_new_with_label("Lukk");
    // gtk_window_close goes through the window's close request, the same path as Escape, and with
    // no handler stopping it ends in the destroy handler.
    connectSignal<void()>(close, "clicked", [window] { gtk_window_close(GTK_WINDOW(window)); });
    gtk_box_append(GTK_BOX(buttons), close);
    gtk_box_append(GTK_BOX(buttons), clear);
    gtk_box_append(GTK_BOX(buttons), store);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 5, 2, 1);
    page->status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(page->status), 0);
    gtk_label_set_wrap(GTK_LABEL(page->status), TRUE);
    gtk_grid_attach(GTK_GRID(grid), page->status, 0, 6, 2, 1);
}

// Escape closes the page, as it closes pages in the main window.
void closeOnEscape(GtkWidget* window) {
    GtkEventController* keys = gtk_event_controller_key_new();
    connectSignal<gboolean(guint, guint, GdkModifierType)>(
        keys, "key-pressed", [window](guint key, guint, GdkModifierType) -> gboolean {
            // Other keys return FALSE so they reach the focused entry; Escape is consumed.
            if (key != GDK_KEY_Escape) return FALSE;
            gtk_window_close(GTK_WINDOW(window));
            return TRUE;
        });
    gtk_widget_add_controller(window, keys);
}

}  // namespace

void showSettingsPage(Platform& platform, GtkWindow* parent, std::function<void()> closed) {
    // With a page already open it is only raised, and the closed callback given here is not kept.
    if (openPage()) {
        gtk_window_present(openPage());
        return;
    }
    GtkWidget* window = newPageWindow(parent);
    GtkWidget* grid = newPageGrid();
    auto* page = new Page{&platform, nullptr, nullptr, nullptr, nullptr, std::move(closed)};
    // Attached as window data with a deleter, so the Page is freed along with the window.
    g_object_set_data_full(G_OBJECT(window), "ulvo-settings", page,
                           [](gpointer data) { delete static_cast<Page*>(data); });
    // The row builders fill the Page's widget fields; save and forget later read latitude,
    // longitude, environment and status from it.
    addPositionRows(grid, page);
    addEnvironmentRow(grid, page);
    addButtonRows(grid, page, window);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    closeOnEscape(window);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace ulvo
