// The shell's look: colours and fonts from the page model turned into CSS,
// and images by resource name (the resources folder's images, or a themed
// icon that says the same where the resource is missing).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPaintable GdkPaintable;

namespace ulvo {

// "rgba(r,g,b,a)" with channels 0..255.
std::string cssColor(const Color& color);

// Gives `widget` a background of `color` (none: the theme's).
void setBackgroundColor(GtkWidget* widget, const std::optional<Color>& color);
// Gives `widget` the CSS declarations `body` (a class per distinct body);
// `slot` names the aspect, so a later call for the same slot replaces it.
// With `node` ("progress"), the declarations go to that node inside it.
void applyCss(GtkWidget* widget, const char* slot, const std::string& body,
              const std::string& node = {});
// Gives a label the colour, font and shadow of `attributes`; the font is the
// named one when installed, else the nearest fontconfig finds.
void setTitleTextAttributes(GtkWidget* label, const TitleTextAttributes& attributes);
// A label's colour and font (a platform font name such as "Helvetica-Bold").
void setTextStyle(GtkWidget* label, const std::optional<Color>& color, const Font& font);

// Gives a control its name in Norwegian: the tooltip and the accessible
// label (what a screen reader says), unless already so.
void setControlName(GtkWidget* widget, const std::string& name);
// What a control showing the resource image `image` does, in Norwegian
// ("share" → "Del"); absent for an image the shell does not know.
std::optional<std::string> controlNameForImage(const std::string& image);

// The shell's own rules (bars, lists, cards); loaded once per display.
void installShellStyle();

// The image file for a resource name ("home", "share.png"), if one exists in
// the resources folder's "images" directory; a drawing of the same name
// (share.svg, shown from its rendering rendered/share.png) before the bitmap.
std::optional<std::string> imageResourcePath(const std::string& name);
// A themed icon standing in for a missing resource image, if there is one.
std::optional<std::string> fallbackIconName(const std::string& name);
// A picture widget for a resource name (file, else icon, else nothing).
GtkWidget* imageWidgetForName(const std::string& name, int pixelSize);
// A paintable from encoded image bytes (PNG, JPEG); nullptr when they do not
// decode.
GdkPaintable* paintableFromBytes(const std::string& bytes);

}  // namespace ulvo
