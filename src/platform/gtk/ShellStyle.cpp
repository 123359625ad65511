/*
 * Turns colours and fonts into CSS classes and finds images for resource names. Styling calls
 * build a declaration body; classForRule names it by a hash of body and node and appends a rule
 * for each new name to one shared provider that outranks the shell's fixed sheet. replaceClass
 * then swaps the widget's class for that slot, remembering the current one on the widget under the
 * slot key. Images are looked up first as files under the resources folder, then as themed icons,
 * and control names go to both the tooltip and the accessible label.
 */
#include "platform/gtk/ShellStyle.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "platform/BundleInfo.h"

namespace ulvo {

namespace {

// Fixed rules for the shell's own widget classes, installed at application priority by
// installShellStyle, so the generated per-widget classes, one step higher, win where both set a
// property.
constexpr const char* kShellCss = R"css(
.ulvo-navbar { min-height: 44px; padding: 0 4px; }
.ulvo-navbar button, .ulvo-toolbar button, .ulvo-card button.flat {
  min-height: 30px; min-width: 30px; color: white; background: none; border: none;
  box-shadow: none; }
.ulvo-navbar button:disabled, .ulvo-toolbar button:disabled { opacity: 0.4; }
.ulvo-navbar .ulvo-title { font-weight: bold; }
.ulvo-progress trough { min-height: 2px; border-radius: 0; background: none; border: none; }
.ulvo-progress progress { min-height: 2px; border-radius: 0; }
.ulvo-scrim { background-color: rgba(0,0,0,0.4); }
.ulvo-card { background-color: #f6f6f6; border-radius: 12px; padding: 16px; margin: 24px;
  box-shadow: 0 4px 16px rgba(0,0,0,0.4); }
.ulvo-card .ulvo-card-title { font-weight: bold; font-size: 17px; }
.ulvo-cell { padding: 0; }
.ulvo-cell-selected { background-color: rgba(0,0,0,0.15); }
.ulvo-menu-panel { box-shadow: 2px 0 12px rgba(0,0,0,0.5); }
.ulvo-load-failure { background-color: #f6f6f6; color: #222; padding: 24px; }
)css";

// Created on first use and attached to the default display for the rest of the run.
GtkCssProvider* dynamicProvider() {
    static GtkCssProvider* provider = nullptr;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                                   GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
    return provider;
}

// One class per distinct rule, added to a single provider as they come.
std::string classForRule(const std::string& prefix, const std::string& body,
                         const std::string& node = {}) {
    // Each distinct rule stays in sheet for the rest of the run; asking again for a known body
    // adds nothing and reloads nothing.
    static std::set<std::string> known;
    static std::string sheet;
    // The name hashes body and node together, e.g. prefix "ulvo-bg" gives "ulvo-bg-" followed by
    // the hash in hex; the same body under another node gets a different name.
    const std::string name =
        fmt::format("{}-{:x}", prefix, std::hash<std::string>{}(body + "|" + node));
    if (known.insert(name).second) {
        // With `node` "progress" the selector is ".name progress", reaching that node inside the
        // widget; without one it is the class alone. Loading replaces the provider's contents,
        // hence the whole accumulated sheet is reloaded each time.
        sheet += fmt::format(".{} {} {{ {} }}\n", name, node, body);
        gtk_css_provider_load_from_data(dynamicProvider(), sheet.c_str(),
                                        static_cast<gssize>(sheet.size()));
    }
    return name;
}

void replaceClass(GtkWidget* widget, const char* key, const std::string& name) {
    // The widget remembers its current class for this slot under `key`, so a later call removes
    // exactly that class and one slot never leaves two of its classes on a widget.
    const char* old = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), key));
    if (old && name == old) return;
    // An empty name stands for "no class": GTK refuses to remove it.
    if (old && *old) gtk_widget_remove_css_class(widget, old);
    if (!name.empty()) gtk_widget_add_css_class(widget, name.c_str());
    // The empty name is stored too; the copy is freed with g_free when replaced or when the widget
    // goes.
    g_object_set_data_full(G_OBJECT(widget), key, g_strdup(name.c_str()), g_free);
}

// "Helvetica-Bold" → family "Helvetica", bold. `bold` makes any font bold.
std::string fontRules(const std::string& fontName, double fontSize, bool bold = false) {
    std::string rules;
    std::string weight = bold ? "bold" : "";
    if (!fontName.empty()) {
        std::string family = fontName;
        if (const auto dash = family.find('-'); dash != std::string::npos) {
            const std::string style = family.substr(dash + 1);
            family.erase(dash);
            // Any style containing "Bold", as in "Arial-BoldItalic", makes it bold; other style
            // words are dropped, not turned into CSS.
            if (style.find("Bold") != std::string::npos) weight = "bold";
        }
        // A named font without bold is set to normal explicitly, so it does not keep a weight
        // inherited from the surrounding style.
        if (weight.empty()) weight = "normal";
        rules += fmt::format("font-family: \"{}\", sans-serif;", family);
    }
    if (!weight.empty()) rules += fmt::format(" font-weight: {};", weight);
    // Sizes are in px; zero or negative leaves the size to the theme.
    if (fontSize > 0) rules += fmt::format(" font-size: {}px;", fontSize);
    return rules;
}

}  // namespace

std::string cssColor(const Color& color) {
    // Each channel is clamped to 0..1 and scaled with rounding: {1, 0.5, 0, 2} gives
    // rgba(255,128,0,1.000).
    const auto channel = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    return fmt::format("rgba({},{},{},{:.3f})", channel(color.red), channel(color.green),
                       channel(color.blue), std::clamp(color.alpha, 0.0, 1.0));
}

void setBackgroundColor(GtkWidget* widget, const std::optional<Color>& color) {
    // No colour gives the empty name, which removes this slot's class and leaves the theme's
    // background.
    replaceClass(widget, "ulvo-bg",
                 color ? classForRule("ulvo-bg", "background-color: " + cssColor(*color) + ";")
                       : std::string());
}

void applyCss(GtkWidget* widget, const char* slot, const std::string& body,
              const std::string& node) {
    // An empty body likewise removes the slot's class.
    replaceClass(widget, slot, body.empty() ? std::string() : classForRule(slot, body, node));
}

void setTitleTextAttributes(GtkWidget* label, const TitleTextAttributes& attributes) {
    std::string body = fontRules(attributes.fontName, attributes.fontSize);
    body += " color: " + cssColor(attributes.color) + ";";
    // The shadow offset is in px with a fixed 2px blur.
    body += fmt::format(" text-shadow: {}px {}px 2px {};", attributes.shadowOffset.x,
                        attributes.shadowOffset.y, cssColor(attributes.shadowColor));
    // The body is never empty here, so a class is always set.
    replaceClass(label, "ulvo-text", classForRule("ulvo-text", body));
}

void setTextStyle(GtkWidget* label, const std::optional<Color>& color, const Font& font) {
    std::string body = fontRules(font.name, font.pointSize, font.bold);
    if (color) body += " color: " + cssColor(*color) + ";";
    // With nothing to set (no name, not bold, no size, no colour) the previous text class is
    // removed.
    replaceClass(label, "ulvo-text",
                 body.empty() ? std::string() : classForRule("ulvo-text", body));
}

void installShellStyle() {
    static GdkDisplay* installedOn = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    // Runs once per display: a repeat call for the same default display does nothing, and so does
    // a call with no display open.
    if (!display || installedOn == display) return;
    installedOn = display;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kShellCss, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider, so this one is dropped.
    g_object_unref(provider);
}

std::optional<std::string> imageResourcePath(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // ec keeps filesystem errors from throwing; a file that cannot be checked counts as missing.
    const std::filesystem::path folder = BundleInfo::resourcesDirectory() / "images";
    std::error_code ec;
    // The drawing of the same name first, as rendered to a bitmap of its
    // own size (scripts/render-drawings): the same pixels as the drawing,
    // without loading an SVG renderer (some 7 MB) to start the window.
    const std::string stem = name.ends_with(".png") ? name.substr(0, name.size() - 4) : name;
    for (const auto& candidate :
         {"rendered/" + stem + ".png", stem + ".svg", name, stem + ".png", stem + "@2x.png"}) {
        const auto path = folder / candidate;
        if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
    return std::nullopt;
}

std::optional<std::string> fallbackIconName(const std::string& name) {
    static const std::pair<const char*, const char*> kIcons[] = {
        {"reveal_menu_icon_portrait", "open-menu-symbolic"},
        {"share", "send-to-symbolic"},
        {"icon_pin", "find-location-symbolic"},
        {"browser_back", "go-previous-symbolic"},
        {"browser_forward", "go-next-symbolic"},
        {"FavoriteStar", "non-starred-symbolic"},
        {"FavoriteStarACTIVE", "starred-symbolic"},
        {"home", "go-home-symbolic"},
        {"fav", "starred-symbolic"},
        {"news", "x-office-document-symbolic"},
        {"placeholder", "image-x-generic-symbolic"},
    };
    std::string stem = name;
    // A trailing .png is ignored, so "FavoriteStar.png" maps to non-starred-symbolic.
    if (stem.ends_with(".png")) stem.resize(stem.size() - 4);
    for (const auto& [resource, icon] : kIcons) {
        if (stem == resource) return std::string(icon);
    }
    return std::nullopt;
}

GtkWidget* imageWidgetForName(const std::string& name, int pixelSize) {
    if (const auto path = imageResourcePath(name)) {
        // A found file is shown as a picture that may shrink to its allotment; pixelSize applies
        // only to icons.
        GtkWidget* picture = gtk_picture_new_for_filename(path->c_str());
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        return picture;
    }
    if (const auto icon = fallbackIconName(name)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon->c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(image), pixelSize);
        return image;
    }
    // Null when neither a file nor an icon exists, so callers must handle null.
    return nullptr;
}

GdkPaintable* paintableFromBytes(const std::string& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    // The GBytes wrapper is released right after decoding; on failure null is returned and the
    // error discarded. The caller owns the returned reference.
    GdkTexture* texture = gdk_texture_new_from_bytes(data, nullptr);
    g_bytes_unref(data);
    return texture ? GDK_PAINTABLE(texture) : nullptr;
}

void setControlName(GtkWidget* widget, const std::string& name) {
    const char* tooltip = gtk_widget_get_tooltip_text(widget);
    // Unchanged names are skipped so repeated syncs do not reset the tooltip or the accessible
    // label.
    if (tooltip && name == tooltip) return;
    gtk_widget_set_tooltip_text(widget, name.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
}

std::optional<std::string> controlNameForImage(const std::string& image) {
    static const std::map<std::string, std::string, std::less<>> kNames = {
        {"reveal_menu_icon_portrait", "Meny"},
        {"share", "Del"},
        {"FavoriteStar.png", "Legg til i favoritter"},
        {"FavoriteStarACTIVE.png", "Fjern fra favoritter"},
        {"icon_pin", "Min posisjon"},
        {"browser_back", "Tilbake"},
        {"browser_forward", "Frem"},
    };
    // Only exact names match, with no .png stripping: "FavoriteStar.png" matches but
    // "FavoriteStar" and "share.png" do not. The transparent comparator lets the string_view look
    // up without a copy.
    std::string_view key = image;
    if (const auto found = kNames.find(key); found != kNames.end()) return found->second;
    return std::nullopt;
}

}  // namespace ulvo
