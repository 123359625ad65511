#include "platform/gtk/SettingsPage.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <charconv>
#include <cmath>

#include "platform/Platform.h"
#include "platform/gtk/DesktopLocationManager.h"

namespace ulvo {

namespace {

struct Page {
    Platform* platform;
    GtkWidget* latitude;
    GtkWidget* longitude;
    GtkWidget* environment;
    GtkWidget* status;
};

GtkWindow*& openPage() {
    static GtkWindow* window = nullptr;
    return window;
}

void setStatus(Page* page, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(page->status), text.c_str());
}

void positionChanged(Platform& platform) {
    if (auto manager =
            std::dynamic_pointer_cast<SettingsLocationManager>(platform.locationManager())) {
        manager->positionChanged();
    }
}

void save(Page* page) {
    const auto latitude = parseCoordinate(gtk_editable_get_text(GTK_EDITABLE(page->latitude)));
    const auto longitude = parseCoordinate(gtk_editable_get_text(GTK_EDITABLE(page->longitude)));
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
        setStatus(page, "Ugyldig posisjon: breddegrad −90 til 90, lengdegrad −180 til 180");
        return;
    }
    Location location;
    location.latitude = *latitude;
    location.longitude = *longitude;
    UserDefaults& defaults = page->platform->defaults();
    storeSettingsPosition(defaults, location);
    const guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(page->environment));
    defaults.setObject(Value(chosen == 1 ? kStageEnvironment : kProductionEnvironment),
                       kEnvironmentKey);
    defaults.synchronize();
    positionChanged(*page->platform);
    setStatus(page, "Lagret");
}

void forget(Page* page) {
    storeSettingsPosition(page->platform->defaults(), std::nullopt);
    gtk_editable_set_text(GTK_EDITABLE(page->latitude), "");
    gtk_editable_set_text(GTK_EDITABLE(page->longitude), "");
    positionChanged(*page->platform);
    setStatus(page, "Posisjonen er fjernet");
}

GtkWidget* labelled(GtkWidget* grid, int row, const char* text, GtkWidget* field) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_widget_set_hexpand(field, TRUE);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
    return field;
}

}  // namespace

std::optional<double> parseCoordinate(std::string_view text) {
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
    if (error != std::errc() || end != normal.data() + normal.size() || normal.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

GtkWindow* openSettingsPage() {
    return openPage();
}

void closeSettingsPage() {
    if (GtkWindow* window = openPage()) gtk_window_destroy(window);
}

void showSettingsPage(Platform& platform, GtkWindow* parent) {
    if (openPage()) {
        gtk_window_present(openPage());
        return;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Innstillinger – Ulvo");
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    gtk_window_set_default_size(GTK_WINDOW(window), 380, -1);
    openPage() = GTK_WINDOW(window);
    g_signal_connect(window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { openPage() = nullptr; }), nullptr);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    for (const auto margin : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                              &gtk_widget_set_margin_start, &gtk_widget_set_margin_end}) {
        margin(grid, 16);
    }
    GtkWidget* heading = gtk_label_new(
        "Posisjon når maskinen ikke har stedstjenester. Værsiden for din posisjon bruker den.");
    gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_grid_attach(GTK_GRID(grid), heading, 0, 0, 2, 1);

    auto* page = new Page{&platform, nullptr, nullptr, nullptr, nullptr};
    g_object_set_data_full(G_OBJECT(window), "ulvo-settings", page,
                           [](gpointer data) { delete static_cast<Page*>(data); });
    page->latitude = labelled(grid, 1, "Breddegrad", gtk_entry_new());
    page->longitude = labelled(grid, 2, "Lengdegrad", gtk_entry_new());
    gtk_widget_set_name(page->latitude, "latitude");
    gtk_widget_set_name(page->longitude, "longitude");
    if (const auto position = settingsPosition(platform.defaults())) {
        gtk_editable_set_text(GTK_EDITABLE(page->latitude),
                              fmt::format("{:.6f}", position->latitude).c_str());
        gtk_editable_set_text(GTK_EDITABLE(page->longitude),
                              fmt::format("{:.6f}", position->longitude).c_str());
    }
    const char* environments[] = {"Produksjon", "Test (stage)", nullptr};
    page->environment = labelled(grid, 3, "Miljø (ved neste oppstart)",
                                 gtk_drop_down_new_from_strings(environments));
    gtk_widget_set_name(page->environment, "environment");
    const auto stored = platform.defaults().stringForKey(kEnvironmentKey);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(page->environment),
                               stored && *stored == kStageEnvironment ? 1 : 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* clear = gtk_button_new_with_label("Fjern posisjon");
    GtkWidget* store = gtk_button_new_with_label("Lagre");
    gtk_widget_set_name(store, "save");
    gtk_widget_add_css_class(store, "suggested-action");
    g_signal_connect(
        clear, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { forget(static_cast<Page*>(data)); }), page);
    g_signal_connect(store, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer data) { save(static_cast<Page*>(data)); }),
                     page);
    gtk_box_append(GTK_BOX(buttons), clear);
    gtk_box_append(GTK_BOX(buttons), store);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 4, 2, 1);
    page->status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(page->status), 0);
    gtk_label_set_wrap(GTK_LABEL(page->status), TRUE);
    gtk_grid_attach(GTK_GRID(grid), page->status, 0, 5, 2, 1);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace ulvo
