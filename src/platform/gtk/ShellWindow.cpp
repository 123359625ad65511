#include "platform/gtk/ShellWindow.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/ui/SideMenuContainer.h"

namespace ulvo {

namespace {

constexpr Size kPreferredWindow{420, 760};

}  // namespace

ShellWindow::ShellWindow(Rect bounds, GtkApplication* application,
                         std::shared_ptr<GtkAlertPresenter> alerts)
    : Window(bounds) {
    window_ = GTK_WINDOW(application ? gtk_application_window_new(application) : gtk_window_new());
    g_object_ref(window_);
    gtk_window_set_title(window_, "Ulvo");
    gtk_window_set_default_size(window_, static_cast<int>(bounds.size.width),
                                static_cast<int>(bounds.size.height));
    std::weak_ptr<bool> alive = alive_;
    renderer_ = std::make_unique<ScreenRenderer>(
        [this, alive] {
            if (!alive.expired()) requestSync();
        },
        std::move(alerts));
    gtk_window_set_child(window_, renderer_->root());

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType state,
                       gpointer data) -> gboolean {
            auto* self = static_cast<ShellWindow*>(data);
            const bool control = (state & GDK_CONTROL_MASK) != 0;
            if (key == GDK_KEY_F5 || (control && (key == GDK_KEY_r || key == GDK_KEY_R))) {
                self->renderer().refreshFrontPage();
                self->requestSync();
                return TRUE;
            }
            if (key == GDK_KEY_Escape) {
                if (const auto container =
                        std::dynamic_pointer_cast<SideMenuContainer>(self->rootViewController());
                    container && container->isMenuOpen()) {
                    container->showViewController(container->frontViewController());
                    self->requestSync();
                    return TRUE;
                }
            }
            return FALSE;
        }),
        this);
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);
}

ShellWindow::~ShellWindow() {
    if (syncSource_) g_source_remove(syncSource_);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_set_child(window_, nullptr);
    renderer_.reset();
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void ShellWindow::setRootViewController(std::shared_ptr<ViewController> root) {
    Window::setRootViewController(std::move(root));
    requestSync();
}

void ShellWindow::makeKeyAndVisible() {
    Window::makeKeyAndVisible();
    syncNow();
    gtk_window_present(window_);
}

void ShellWindow::close() {
    gtk_window_close(window_);
}

void ShellWindow::setAppearance(const Appearance& appearance) {
    Window::setAppearance(appearance);
    requestSync();
}

void ShellWindow::syncNow() {
    if (syncSource_) {
        g_source_remove(syncSource_);
        syncSource_ = 0;
    }
    renderer_->sync(rootViewController(), appearance());
}

void ShellWindow::requestSync() {
    if (syncSource_) return;
    syncSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* self = static_cast<ShellWindow*>(data);
            self->syncSource_ = 0;
            self->renderer_->sync(self->rootViewController(), self->appearance());
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

ShellWindowFactory::ShellWindowFactory(
    GtkApplication* application, std::shared_ptr<GtkAlertPresenter> alerts,
    std::function<void(const std::shared_ptr<ShellWindow>&)> made)
    : application_(application), alerts_(std::move(alerts)), made_(std::move(made)) {}

std::shared_ptr<Window> ShellWindowFactory::makeWindow(Rect mainScreenBounds) {
    auto window = std::make_shared<ShellWindow>(mainScreenBounds, application_, alerts_);
    if (made_) made_(window);
    return window;
}

Rect ShellWindowFactory::mainScreenBounds() const {
    Size size = kPreferredWindow;
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (monitors && g_list_model_get_n_items(monitors) > 0) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        // Room for the window's decorations and a panel.
        if (area.height > 0) size.height = std::min(size.height, area.height - 80.0);
        if (area.width > 0) size.width = std::min(size.width, static_cast<double>(area.width));
    }
    return {{0, 0}, size};
}

}  // namespace ulvo
