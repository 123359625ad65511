/*
 * Maps View models to GTK widgets by their concrete type, reusing the widget WidgetCache keeps per
 * model and role and updating it to the model's state on each sync. render picks the first
 * matching type: a web view brings its own widget, buttons, toolbars, image views and progress
 * bars have their own builders, and any other view becomes a frame box whose subviews are rendered
 * recursively at their frames. Clicks on buttons and bar items tap the model and then call
 * requestSync_ so the next sync shows the result. withRefreshSpinner puts a spinner above a page's
 * content while it refreshes.
 */
#include "platform/gtk/ViewRenderer.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/FrameBox.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/WidgetCache.h"
#include "platform/gtk/WidgetTree.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/Toolbar.h"

namespace ulvo {

namespace {

// The home page's position button, and what it says while it cannot be used.
constexpr const char* kPinImage = "icon_pin";
// Set as the pin button's control name while the button is disabled, in place of its usual name.
constexpr const char* kPinUnavailable =
    "Min posisjon: ingen posisjon ennå. Velg et sted under Hovedmeny \u2192 Innstillinger.";

// Makes a GTK button whose click taps `model` (a button or a bar item), then
// asks for a sync.
template <typename Tappable>
std::function<GtkWidget*()> tapButtonFactory(const std::shared_ptr<Tappable>& model,
                                             std::function<void()> requestSync) {
    // Weak, so the button's handler never keeps the model alive; once the model is gone the click
    // only requests a sync.
    const std::weak_ptr<Tappable> weak = model;
    // Returned as a factory: the cache calls it only when it has no widget yet, so each GTK button
    // gets one click handler.
    return [weak, requestSync] {
        GtkWidget* made = gtk_button_new();
        connectSignal<void()>(made, "clicked", [weak, requestSync] {
            if (const auto self = weak.lock()) self->tap();
            requestSync();
        });
        return made;
    };
}

// The pull-to-refresh indicator, above the page while it refreshes.
GtkWidget* newRefreshSpinner() {
    // Spins from creation; whether it shows depends only on withRefreshSpinner putting it in the
    // box.
    GtkWidget* widget = gtk_spinner_new();
    gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(widget, 8);
    gtk_widget_set_margin_bottom(widget, 8);
    gtk_widget_set_size_request(widget, 24, 24);
    gtk_spinner_start(GTK_SPINNER(widget));
    return widget;
}

}  // namespace

ViewRenderer::ViewRenderer(WidgetCache& cache, std::function<void()> requestSync)
    : cache_(cache), requestSync_(std::move(requestSync)) {}

GtkWidget* ViewRenderer::render(const std::shared_ptr<View>& view) {
    // A web view's widget is its own and never comes from the cache; only the shared view state is
    // applied to it.
    if (const auto webView = std::dynamic_pointer_cast<GtkWebView>(view)) {
        GtkWidget* widget = webView->widget();
        applyViewState(widget, *view);
        return widget;
    }
    GtkWidget* widget = nullptr;
    if (const auto button = std::dynamic_pointer_cast<Button>(view)) {
        widget = renderButton(button);
    } else if (const auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
        widget = renderToolbar(toolbar);
    } else if (const auto image = std::dynamic_pointer_cast<ImageView>(view)) {
        widget = renderImageView(image);
    } else if (const auto progress = std::dynamic_pointer_cast<ProgressBar>(view)) {
        widget = renderProgress(progress);
    } else {
        // Any other type falls back to a frame box of its subviews.
        widget = renderFramedView(view);
    }
    // Common view state is applied to every result, whichever builder made it.
    applyViewState(widget, *view);
    return widget;
}

GtkWidget* ViewRenderer::renderFramedView(const std::shared_ptr<View>& view) {
    GtkWidget* widget =
        cache_.widgetFor(view, view.get(), WidgetRole::Main, [] { return frameBoxNew(); });
    // The box's model size is the view's bounds size, the space the children's frames are placed
    // in.
    frameBoxSetModelSize(widget, view->bounds().size);
    std::vector<std::pair<GtkWidget*, Rect>> children;
    for (const auto& child : view->subviews())
        children.emplace_back(render(child), child->frame());
    frameBoxSetChildren(widget, children);
    setBackgroundColor(widget, view->backgroundColor());
    return widget;
}

GtkWidget* ViewRenderer::renderButton(const std::shared_ptr<Button>& button) {
    GtkWidget* widget = cache_.widgetFor(button, button.get(), WidgetRole::Main,
                                         tapButtonFactory<Button>(button, requestSync_));
    // The source key is "imageName|title"; the child or label is rebuilt only when either changes,
    // not on every sync.
    if (sourceChanged(widget, button->imageName() + "|" + button->title())) {
        GtkWidget* image =
            button->imageName().empty() ? nullptr : imageWidgetForName(button->imageName(), 20);
        // An image found for the name becomes the child; otherwise the label is the title, or the
        // image name when the title is empty.
        if (image) {
            gtk_button_set_child(GTK_BUTTON(widget), image);
        } else {
            gtk_button_set_label(GTK_BUTTON(widget), !button->title().empty()
                                                         ? button->title().c_str()
                                                         : button->imageName().c_str());
        }
    }
    // A name known for the image wins; otherwise the title is the control name.
    std::string name = controlNameForImage(button->imageName()).value_or(button->title());
    // A disabled pin says why, and where a position is given.
    if (button->imageName() == kPinImage && !button->isEnabled()) name = kPinUnavailable;
    // Set only when non-empty.
    if (!name.empty()) setControlName(widget, name);
    gtk_widget_set_sensitive(widget, button->isEnabled());
    return widget;
}

GtkWidget* ViewRenderer::renderBarItem(const std::shared_ptr<BarButtonItem>& item) {
    // Only plain items get a GTK button here; a custom view is rendered as a Button and a general
    // view through render.
    if (item->customView()) return renderButton(item->customView());
    if (item->view()) return render(item->view());
    GtkWidget* widget = cache_.widgetFor(item, item.get(), WidgetRole::Main,
                                         tapButtonFactory<BarButtonItem>(item, requestSync_));
    // A null label counts as empty, so an unchanged title leaves the label alone on each sync.
    if (item->title() != (gtk_button_get_label(GTK_BUTTON(widget)) ?: "")) {
        gtk_button_set_label(GTK_BUTTON(widget), item->title().c_str());
    }
    if (!item->title().empty()) setControlName(widget, item->title());
    // The tint rule is replaced on each render, empty when the item has no tint.
    applyCss(widget, "ulvo-tint",
             item->tintColor() ? "color: " + cssColor(*item->tintColor()) + ";" : std::string());
    gtk_widget_set_sensitive(widget, item->isEnabled());
    return widget;
}

GtkWidget* ViewRenderer::renderToolbar(const std::shared_ptr<Toolbar>& toolbar) {
    GtkWidget* box = cache_.widgetFor(toolbar, toolbar.get(), WidgetRole::Main, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_add_css_class(widget, "ulvo-toolbar");
        return widget;
    });
    std::vector<GtkWidget*> items;
    for (const auto& item : toolbar->items())
        items.push_back(renderBarItem(item));
    setBoxChildren(box, items);
    // With drawsBackground false no colour is set; with it true and no colour given,
    // Color::gray(0.2, 0.85) is used.
    setBackgroundColor(box, toolbar->drawsBackground()
                                ? toolbar->backgroundColor().value_or(Color::gray(0.2, 0.85))
                                : std::optional<Color>());
    return box;
}

GtkWidget* ViewRenderer::renderImageView(const std::shared_ptr<ImageView>& imageView) {
    GtkWidget* widget = cache_.widgetFor(imageView, imageView.get(), WidgetRole::Main, [] {
        GtkWidget* picture = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        return picture;
    });
    // PNG bytes of the image win over the view's raw bytes.
    const auto& bytes = imageView->image() && imageView->image()->png ? imageView->image()->png
                                                                      : imageView->imageBytes();
    // Bytes are keyed by their buffer's address, so a new buffer reloads even with equal contents,
    // and the same buffer does not; without bytes the name is the key.
    const std::string source = bytes
                                   ? fmt::format("bytes:{}", static_cast<const void*>(bytes.get()))
                                   : "name:" + imageView->imageName();
    if (sourceChanged(widget, source)) {
        GdkPaintable* paintable = nullptr;
        if (bytes) {
            // Tried in order: the bytes, the resource file for the name, a fallback theme icon at
            // 48 pixels; with none the picture's paintable is set to null.
            paintable = paintableFromBytes(*bytes);
        } else if (const auto path = imageResourcePath(imageView->imageName())) {
            paintable = GDK_PAINTABLE(gdk_texture_new_from_filename(path->c_str(), nullptr));
        } else if (const auto icon = fallbackIconName(imageView->imageName())) {
            paintable = GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
                gtk_icon_theme_get_for_display(gdk_display_get_default()), icon->c_str(), nullptr,
                48, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
        }
        gtk_picture_set_paintable(GTK_PICTURE(widget), paintable);
        // The picture holds its own reference; ours is dropped here so the paintable lives only as
        // long as the picture uses it.
        if (paintable) g_object_unref(paintable);
    }
    setBackgroundColor(widget, imageView->backgroundColor());
    return widget;
}

GtkWidget* ViewRenderer::renderProgress(const std::shared_ptr<ProgressBar>& progress) {
    GtkWidget* widget = cache_.widgetFor(progress, progress.get(), WidgetRole::Main, [] {
        GtkWidget* bar = gtk_progress_bar_new();
        gtk_widget_add_css_class(bar, "ulvo-progress");
        gtk_widget_set_hexpand(bar, TRUE);
        return bar;
    });
    // Out-of-range progress is clamped: 1.3 shows full, -0.2 empty.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget),
                                  std::clamp(progress->progress(), 0.0, 1.0));
    const auto& tint = progress->progressTintColor();
    applyCss(
        widget, "ulvo-progress-fill",
        tint ? "background-color: " + cssColor(*tint) + "; border-color: " + cssColor(*tint) + ";"
             : std::string(),
        "progress");
    setBackgroundColor(widget, progress->backgroundColor());
    return widget;
}

GtkWidget* ViewRenderer::withRefreshSpinner(const std::shared_ptr<const void>& model,
                                            GtkWidget* content, bool refreshing) {
    // Keyed by an untyped model pointer, so any model (a table, a page) can get a refresh box.
    GtkWidget* box = cache_.widgetFor(model, model.get(), WidgetRole::RefreshBox, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        return widget;
    });
    // A page's frame box asks for no height of its own: in the box it
    // takes the room left, else it shrinks to its tallest child's minimum.
    gtk_widget_set_vexpand(content, TRUE);
    std::vector<GtkWidget*> children;
    // Above the content, never over it: the content moves down meanwhile.
    if (refreshing) {
        children.push_back(
            cache_.widgetFor(model, model.get(), WidgetRole::Spinner, newRefreshSpinner));
    }
    children.push_back(content);
    setBoxChildren(box, children);
    return box;
}

}  // namespace ulvo
