// One run of an application on the desktop, without the process entry: the
// platform with the desktop's services, the application delegate and its
// window, the lifecycle calls the window's events map to, screenshots.
// What the first page does not need waits until it has loaded (at most a
// few seconds, and no longer than the run): the HTTP client's requests
// (and with them libcurl) and the launcher's entry.
// runDesktopShell drives one inside a GtkApplication; tests drive one
// directly on an initialised GTK. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationDelegate.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopShell.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class DeferredHttpClient;
class DeferredSearchIndex;
class GlibMainQueue;
class GtkAlertPresenter;
class GtkApplicationServices;
class GtkWebView;
class ShellWindow;

class DesktopSession {
  public:
    using MakeApp = std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>;

    // Builds the platform and installs it as the current one while the
    // session lives. `application` may be null (plain windows).
    DesktopSession(const DesktopOptions& options, GtkApplication* application);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    Platform& platform() const { return *platform_; }
    GlibMainQueue& mainQueue() const { return *mainQueue_; }
    GtkAlertPresenter& alerts() const { return *alerts_; }
    GtkApplicationServices& application() const { return *application_; }
    // The window the application made (the last one), if any.
    std::shared_ptr<ShellWindow> window() const;
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }

    // Makes the application and tells it didFinishLaunching, then
    // applicationDidBecomeActive. False when it made no window.
    bool launch(const MakeApp& makeApp);
    // Hides the windows, then tells applicationWillTerminate (once).
    void terminate();
    bool hasTerminated() const { return terminated_; }

    // Told when a web view finished loading a page (the first: the home page).
    void setPageLoadedListener(std::function<void(GtkWebView&)> listener) {
        pageLoaded_ = std::move(listener);
    }
    std::size_t pagesLoaded() const { return pagesLoaded_; }
    // Told when the window asks to close (before applicationWillTerminate).
    void setClosedListener(std::function<void()> listener) { closed_ = std::move(listener); }

    // Opens the settings page ("Innstillinger" in the primary menu, or the
    // settings URL): the application goes to the background until it closes.
    void openSettings();
    static constexpr const char* kSettingsTitle = "Innstillinger";

    // Brings every window's widgets in step with the model now.
    void syncNow();
    // A PNG of the window's content as shown; absent when it has no size.
    std::optional<std::string> windowPng() const;
    bool saveWindowScreenshot(const std::filesystem::path& path) const;

  private:
    void adoptWindow(const std::shared_ptr<ShellWindow>& window);
    // Hands on what waited for the first page: HTTP requests, the
    // launcher's entry.
    void releaseDeferredWork();
    void releaseWhenIdle();
    // The GLib source callback (timer or idle) that calls it.
    static int releaseFromSource(void* session);
    void windowActiveChanged(bool active);
    void windowMinimizedChanged(bool minimized);

    std::shared_ptr<GlibMainQueue> mainQueue_;
    std::shared_ptr<GtkAlertPresenter> alerts_;
    std::shared_ptr<GtkApplicationServices> application_;
    std::shared_ptr<DeferredHttpClient> http_;
    std::shared_ptr<Platform> platform_;
    std::shared_ptr<DeferredSearchIndex> searchIndex_;
    // The time limit on the deferral, then the idle call that ends it.
    unsigned deferralTimer_ = 0;
    std::vector<std::weak_ptr<ShellWindow>> windows_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::function<void(GtkWebView&)> pageLoaded_;
    std::function<void()> closed_;
    std::size_t pagesLoaded_ = 0;
    bool active_ = false;
    bool background_ = false;
    bool terminated_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A PNG of `widget` as drawn now; absent when it has no size.
std::optional<std::string> renderWidgetPng(GtkWidget* widget);

}  // namespace ulvo
