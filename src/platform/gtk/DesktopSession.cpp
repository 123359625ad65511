#include "platform/gtk/DesktopSession.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/gtk/DeferredHttpClient.h"
#include "platform/gtk/DeferredSearchIndex.h"
#include "platform/gtk/DesktopLocationManager.h"
#include "platform/gtk/GlibMainQueue.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/GtkApplicationServices.h"
#include "platform/gtk/GtkUiFactory.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/gtk/SettingsPage.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/gtk/Signals.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DesktopEntrySearchIndex.h"
#include "platform/linux/SignalCrashReporter.h"

namespace ulvo {

namespace {

constexpr const char* kUserAgentKey = "UserAgent";
constexpr double kFirstFrameTimeout = 3;
// The longest wait at the end of a run: a person closed the window and
// waits for the app to go, whatever the servers do.
constexpr double kLongestTerminationWait = 0.5;
// Work held until the first page has loaded waits no longer than this.
constexpr guint kLongestDeferralMs = 3000;

// The end of a run on the desktop: the adapters took the last event on
// this thread (into their queues or buffer); the wait lasts until nothing
// is in flight, so that a live server gets it, and no longer than
// kLongestTerminationWait. What is still out then ends as a failed
// delivery when the platform shuts down.
void waitForDeliveries(Platform& platform, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           std::min(seconds, kLongestTerminationWait)));
    while (platform.pendingWork().count() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string executablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("ulvo") : path.string();
}

std::shared_ptr<const BundleInfo> loadBundle(const std::filesystem::path& infoPlist) {
    const auto path = BundleInfo::locate(infoPlist);
    auto loaded = BundleInfo::load(path);
    if (loaded.hasValue()) return std::make_shared<const BundleInfo>(std::move(loaded.value()));
    Log::format("desktop: cannot read {}: {}; using an empty bundle", path.string(),
                loaded.error().describe());
    return std::make_shared<const BundleInfo>(Value(Dictionary{}));
}

}  // namespace

std::optional<std::string> renderWidgetPng(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    if (width <= 0 || height <= 0 || !native) return std::nullopt;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return std::nullopt;
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture =
        gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds);
    gsk_render_node_unref(node);
    if (!texture) return std::nullopt;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    std::string bytes(data, size);
    g_bytes_unref(png);
    return bytes;
}

DesktopSession::DesktopSession(const DesktopOptions& options, GtkApplication* application) {
    const AppHome home = options.home.empty() ? AppHome::defaultHome() : AppHome(options.home);
    mainQueue_ = std::make_shared<GlibMainQueue>();
    const std::weak_ptr<GlibMainQueue> queue = mainQueue_;
    http_ = std::make_shared<DeferredHttpClient>(std::make_shared<CurlHttpClient>(), [queue] {
        const auto mainQueue = queue.lock();
        return mainQueue && mainQueue->isCurrentThread();
    });
    platform_ = std::make_shared<Platform>(home, loadBundle(options.infoPlist),
                                           std::make_shared<SystemClock>(), mainQueue_, http_);
    Platform* platform = platform_.get();
    std::weak_ptr<bool> alive = alive_;
    const auto requestSync = [this, alive] {
        if (alive.expired()) return;
        for (const auto& weak : windows_) {
            if (const auto window = weak.lock()) window->requestSync();
        }
    };
    mainQueue_->setAfterTasksHook(requestSync);
    alerts_ = std::make_shared<GtkAlertPresenter>(requestSync);
    application_ = std::make_shared<GtkApplicationServices>(
        [this, alive] {
            if (!alive.expired()) openSettings();
        },
        GtkApplicationServices::Launcher{},
        [platform](double seconds) { waitForDeliveries(*platform, seconds); });
    auto ui = std::make_shared<GtkUiFactory>(
        home.library() / "WebKit", home.caches() / "WebKit", mainQueue_,
        [platform] { return platform->defaults().stringForKey(kUserAgentKey).value_or(""); });
    ui->setEventListener([this, alive, requestSync](GtkWebView& view, bool loadFinished) {
        if (alive.expired()) return;
        requestSync();
        if (!loadFinished) return;
        ++pagesLoaded_;
        if (pageLoaded_) pageLoaded_(view);
        // Once the page has had its turn: after what the load finishing
        // asks for, and its frame.
        if (pagesLoaded_ == 1) releaseWhenIdle();
    });
    platform_->setUi(ui);
    platform_->setAlerts(alerts_);
    platform_->setApplication(application_);
    platform_->setWindows(std::make_shared<ShellWindowFactory>(
        application, alerts_, [this, alive](const std::shared_ptr<ShellWindow>& window) {
            if (!alive.expired()) adoptWindow(window);
        }));
    searchIndex_ = std::make_shared<DeferredSearchIndex>(std::make_shared<DesktopEntrySearchIndex>(
        DesktopEntrySearchIndex::defaultApplicationsFolder(), executablePath()));
    platform_->setSearchIndex(searchIndex_);
    platform_->setCrashReporting(
        std::make_shared<SignalCrashReporter>(home.library() / "Logs" / "CrashReports"));
    platform_->setLocationManager(makeDesktopLocationManager(*mainQueue_, platform_->defaults(),
                                                             platform_->bundle().identifier()));
    platform_->setIdiom(UserInterfaceIdiom::Phone);
}

DesktopSession::~DesktopSession() {
    alive_.reset();
    // Held requests end as cancelled when the platform shuts down.
    if (deferralTimer_) g_source_remove(deferralTimer_);
    searchIndex_->release();
    mainQueue_->shutdown();
    // Requests still out end first, before anything their completions use.
    platform_->shutDown();
    // The settings page works on this session's platform.
    closeSettingsPage();
    delegate_.reset();
    // Windows and pages go before the platform whose services they use.
    windows_.clear();
    platform_.reset();
}

std::shared_ptr<ShellWindow> DesktopSession::window() const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (auto window = it->lock()) return window;
    }
    return nullptr;
}

void DesktopSession::adoptWindow(const std::shared_ptr<ShellWindow>& window) {
    windows_.push_back(window);
    GtkWindow* gtkWindow = window->gtkWindow();
    std::weak_ptr<bool> alive = alive_;
    struct Hooks {
        DesktopSession* session;
        std::weak_ptr<bool> alive;
    };
    auto* hooks = new Hooks{this, alive};
    g_object_set_data_full(G_OBJECT(gtkWindow), "ulvo-session", hooks,
                           [](gpointer data) { delete static_cast<Hooks*>(data); });
    connectSignal<gboolean()>(gtkWindow, "close-request", [hooks]() -> gboolean {
        if (hooks->alive.expired()) return FALSE;
        // The listener may take a last screenshot: before the window hides.
        if (hooks->session->closed_) hooks->session->closed_();
        hooks->session->terminate();
        return FALSE;
    });
    connectSignal<void(GParamSpec*)>(
        gtkWindow, "notify::is-active", [hooks, gtkWindow](GParamSpec*) {
            if (hooks->alive.expired()) return;
            hooks->session->windowActiveChanged(gtk_window_is_active(gtkWindow));
        });
    connectSignal<void()>(gtkWindow, "realize", [hooks, gtkWindow] {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
        if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
        connectSignal<void(GParamSpec*)>(surface, "notify::state", [hooks, surface](GParamSpec*) {
            if (hooks->alive.expired()) return;
            const auto state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
            hooks->session->windowMinimizedChanged((state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0);
        });
    });
}

gboolean DesktopSession::releaseFromSource(void* session) {
    auto* self = static_cast<DesktopSession*>(session);
    self->deferralTimer_ = 0;
    self->releaseDeferredWork();
    return G_SOURCE_REMOVE;
}

void DesktopSession::releaseWhenIdle() {
    if (deferralTimer_) g_source_remove(deferralTimer_);
    deferralTimer_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, releaseFromSource, this, nullptr);
}

void DesktopSession::releaseDeferredWork() {
    if (deferralTimer_) g_source_remove(deferralTimer_);
    deferralTimer_ = 0;
    http_->release();
    searchIndex_->release();
}

bool DesktopSession::launch(const MakeApp& makeApp) {
    delegate_ = makeApp ? makeApp(*platform_) : nullptr;
    if (!delegate_) return false;
    // In case the first page does not load (offline, a failure). The
    // session removes the timer before it goes.
    deferralTimer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, kLongestDeferralMs, releaseFromSource,
                                        this, nullptr);
    delegate_->didFinishLaunching();
    active_ = true;
    delegate_->applicationDidBecomeActive();
    if (const auto shown = window()) {
        std::vector<MenuCommand> commands = delegate_->desktopMenuCommands();
        std::weak_ptr<bool> alive = alive_;
        commands.push_back({kSettingsTitle, [this, alive] {
                                if (!alive.expired()) openSettings();
                            }});
        shown->setPrimaryMenu(std::move(commands));
    }
    syncNow();
    return window() != nullptr;
}

void DesktopSession::openSettings() {
    const auto shown = window();
    if (openSettingsPage()) {
        gtk_window_present(openSettingsPage());
        return;
    }
    // As on a phone, where the settings are another app: the application
    // goes to the background, and comes back to the foreground (where it
    // looks at the position again) when the page closes.
    windowMinimizedChanged(true);
    std::weak_ptr<bool> alive = alive_;
    showSettingsPage(*platform_, shown ? shown->gtkWindow() : nullptr, [this, alive] {
        if (alive.expired()) return;
        windowMinimizedChanged(false);
        windowActiveChanged(true);
        syncNow();
    });
}

void DesktopSession::terminate() {
    if (terminated_ || !delegate_) return;
    terminated_ = true;
    releaseDeferredWork();
    // Termination may wait for the network a while: the window goes first,
    // so closing it never looks like a hang.
    for (const auto& weak : windows_) {
        if (const auto window = weak.lock())
            gtk_widget_set_visible(GTK_WIDGET(window->gtkWindow()), FALSE);
    }
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    delegate_->applicationWillTerminate();
}

void DesktopSession::windowActiveChanged(bool active) {
    if (!delegate_ || terminated_ || active == active_) return;
    active_ = active;
    if (active) {
        delegate_->applicationDidBecomeActive();
    } else {
        delegate_->applicationWillResignActive();
    }
}

void DesktopSession::windowMinimizedChanged(bool minimized) {
    if (!delegate_ || terminated_ || minimized == background_) return;
    background_ = minimized;
    if (minimized) {
        windowActiveChanged(false);
        delegate_->applicationDidEnterBackground();
    } else {
        delegate_->applicationWillEnterForeground();
    }
}

void DesktopSession::syncNow() {
    for (const auto& weak : windows_) {
        if (const auto window = weak.lock()) window->syncNow();
    }
}

std::optional<std::string> DesktopSession::windowPng() const {
    const auto shown = window();
    if (!shown) return std::nullopt;
    // The content: a toplevel's own paintable draws nothing of its surface.
    // Before the window's first frame there is nothing drawn to take: wait
    // for it (the application's queued work waits meanwhile).
    std::optional<std::string> png = renderWidgetPng(shown->renderer().root());
    if (png) return png;
    mainQueue_->hold();
    GlibMainQueue::iterateUntil(
        [&] {
            png = renderWidgetPng(shown->renderer().root());
            return png.has_value();
        },
        kFirstFrameTimeout);
    mainQueue_->release();
    return png;
}

bool DesktopSession::saveWindowScreenshot(const std::filesystem::path& path) const {
    const auto png = windowPng();
    if (!png) return false;
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    if (const Status written = files::writeAtomically(path, *png); !written.ok()) {
        Log::format("screenshot: cannot write {}: {}", path.string(), written.error().describe());
        return false;
    }
    return true;
}

}  // namespace ulvo
