/*
 * Hosts the app's window model in a GTK window: a ScreenRenderer fills the window from the root
 * view controller and appearance, and a header bar carries the primary menu. Model changes, menu
 * commands and shortcuts call requestSync, which coalesces them into one renderer sync on a
 * high-priority idle; syncNow runs it at once and cancels any pending one. ShellWindowFactory
 * makes the windows, sized to fit the first monitor, and tells an optional observer about each.
 */
#include "platform/gtk/ShellWindow.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/ui/SideMenuContainer.h"

namespace ulvo {

namespace {

constexpr Size kPreferredWindow{420, 760};

}  // namespace

ShellWindow::ShellWindow(Rect bounds, GtkApplication* application,
                         std::shared_ptr<GtkAlertPresenter> alerts)
    : Window(bounds) {
    // A GtkApplication window when an application is given, so it counts toward the application's
    // lifetime; otherwise a plain top-level window.
    window_ = GTK_WINDOW(application ? gtk_application_window_new(application) : gtk_window_new());
    // Holds a reference of its own, so the pointer stays valid until the destructor's unref even
    // after GTK destroys the window.
    g_object_ref(window_);
    gtk_window_set_title(window_, "Ulvo");
    gtk_window_set_default_size(window_, static_cast<int>(bounds.size.width),
                                static_cast<int>(bounds.size.height));
    // The renderer's change callback checks this token first, so it does nothing once alive_ is
    // gone.
    std::weak_ptr<bool> alive = alive_;
    renderer_ = std::make_unique<ScreenRenderer>(
        [this, alive] {
            if (!alive.expired()) requestSync();
        },
        std::move(alerts));
    gtk_window_set_child(window_, renderer_->root());
    makeHeaderBar();

    GtkEventController* keys = gtk_event_controller_key_new();
    connectSignal<gboolean(guint, guint, GdkModifierType)>(
        keys, "key-pressed", [this](guint key, guint, GdkModifierType state) -> gboolean {
            return keyPressed(key, state);
        });
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);
}

ShellWindow::~ShellWindow() {
    // A pending idle sync holds `this`, so it is removed first; then the signal handlers and the
    // action group that refer to this object are dropped before the widgets go.
    if (syncSource_) g_source_remove(syncSource_);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "shell", nullptr);
    g_object_unref(actions_);
    // The renderer's root is detached before the renderer is destroyed; then the window is
    // destroyed and this object's reference released.
    gtk_window_set_child(window_, nullptr);
    renderer_.reset();
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void ShellWindow::setRootViewController(std::shared_ptr<ViewController> root) {
    Window::setRootViewController(std::move(root));
    requestSync();
}

void ShellWindow::makeHeaderBar() {
    GtkWidget* header = gtk_header_bar_new();
    menuButton_ = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton_), "open-menu-symbolic");
    gtk_widget_set_name(menuButton_, "primary-menu");
    setControlName(menuButton_, kPrimaryMenuName);
    // Hidden until setPrimaryMenu receives at least one command.
    gtk_widget_set_visible(menuButton_, FALSE);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menuButton_);
    gtk_window_set_titlebar(window_, header);
    actions_ = g_simple_action_group_new();
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "shell", G_ACTION_GROUP(actions_));
}

void ShellWindow::setPrimaryMenu(std::vector<MenuCommand> commands) {
    commands_ = std::move(commands);
    GMenu* menu = g_menu_new();
    // Action names go by position (command0, command1, ...) and are made once; later lists reuse
    // them, and each action reads commands_[i] when activated, so it runs whatever command now
    // sits at that position.
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const std::string name = "command" + std::to_string(i);
        if (!g_action_map_lookup_action(G_ACTION_MAP(actions_), name.c_str())) {
            GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
            connectSignal<void(GVariant*)>(action, "activate", [this, i](GVariant*) {
                // A shorter later list leaves old actions in the map; e.g. after 3 commands and
                // then 2, command2 finds i = 2 not below 2 and only requests a sync.
                if (i < commands_.size() && commands_[i].run) commands_[i].run();
                requestSync();
            });
            g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
            g_object_unref(action);
        }
        // The "shell." prefix matches the group name given when the action group was inserted.
        g_menu_append(menu, commands_[i].title.c_str(), ("shell." + name).c_str());
    }
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), G_MENU_MODEL(menu));
    g_object_unref(menu);
    gtk_widget_set_visible(menuButton_, !commands_.empty());
}

bool ShellWindow::keyPressed(unsigned key, unsigned modifiers) {
    const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
    const bool alt = (modifiers & GDK_ALT_MASK) != 0;
    bool handled = false;
    // Both letter cases are checked because Shift changes the key value.
    if (key == GDK_KEY_F5 || (control && (key == GDK_KEY_r || key == GDK_KEY_R))) {
        renderer_->refreshFrontPage();
        handled = true;
    } else if (key == GDK_KEY_Escape) {
        // Escape first closes an open side menu, and only when none is open a presented page.
        handled = closeMenu() || renderer_->closePresentedPage();
    } else if (control && (key == GDK_KEY_w || key == GDK_KEY_W)) {
        handled = renderer_->closePresentedPage();
    } else if (control && (key == GDK_KEY_q || key == GDK_KEY_Q)) {
        // As the window's close button: through will-terminate.
        close();
        // Returns before requestSync because the window is closing.
        return true;
    } else if (alt && (key == GDK_KEY_Left || key == GDK_KEY_Right)) {
        if (const auto webView = renderer_->frontWebView()) {
            if (key == GDK_KEY_Left && webView->canGoBack()) webView->goBack();
            if (key == GDK_KEY_Right && webView->canGoForward()) webView->goForward();
            // Counted as handled whenever a front web view exists, even at either end of its
            // history.
            handled = true;
        }
    }
    if (handled) requestSync();
    return handled;
}

bool ShellWindow::closeMenu() {
    const auto container = std::dynamic_pointer_cast<SideMenuContainer>(rootViewController());
    if (!container || !container->isMenuOpen()) return false;
    // Showing the front controller again is how the container closes its menu.
    container->showViewController(container->frontViewController());
    return true;
}

void ShellWindow::makeKeyAndVisible() {
    Window::makeKeyAndVisible();
    // Syncs before presenting so the first frame shows the content; syncNow also cancels any
    // pending idle sync.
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
    // Keeps at most one idle source at a time, so further requests before it runs are absorbed.
    // High idle priority runs it ahead of GTK's redraw, so the renderer is updated before the next
    // frame is drawn.
    syncSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* self = static_cast<ShellWindow*>(data);
            // Cleared before syncing, so a sync that requests another schedules a fresh one.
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
    // The observer sees each window before it is returned.
    if (made_) made_(window);
    return window;
}

Rect ShellWindowFactory::mainScreenBounds() const {
    // Starts at 420x760 and only shrinks to fit the first monitor.
    Size size = kPreferredWindow;
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (monitors && g_list_model_get_n_items(monitors) > 0) {
        // e.g. a 1366x768 monitor gives 420 wide and min(760, 688) = 688 high;
        // g_list_model_get_item returns a reference, released once the geometry is read.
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
