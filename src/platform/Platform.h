// The platform bundle: every service the core reaches the operating system
// through, passed as one object. The app's shared instances are built from
// the current platform and kept inside it, so a test that installs a fresh
// platform (a temporary home, a fake clock, a headless main queue) gets fresh
// shared instances too, and nothing leaks between tests.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/AppHome.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/CrashReporting.h"
#include "platform/DeviceInfo.h"
#include "platform/HttpClient.h"
#include "platform/LocationManager.h"
#include "platform/MainQueue.h"
#include "platform/NetworkMonitor.h"
#include "platform/PendingWork.h"
#include "platform/SearchIndex.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ApplicationServices.h"
#include "platform/ui/Device.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/Window.h"

namespace ulvo {

class Platform {
  public:
    // `unreadableDefaults`: what becomes of a user-defaults file that cannot
    // be read (tools that only look keep it).
    Platform(AppHome home, std::shared_ptr<const BundleInfo> bundle, std::shared_ptr<Clock> clock,
             std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<HttpClient> http,
             UserDefaults::Unreadable unreadableDefaults = UserDefaults::Unreadable::MoveAside);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    const AppHome& home() const { return home_; }
    const BundleInfo& bundle() const { return *bundle_; }
    Clock& clock() const { return *clock_; }
    MainQueue& mainQueue() const { return *mainQueue_; }
    HttpClient& http() const { return *http_; }
    // The standard user defaults: Library/Preferences/<identifier>.plist.
    UserDefaults& defaults() const { return *defaults_; }

    // The UI services; headless until a shell installs its own (before any
    // page is built).
    UiFactory& ui() const { return *ui_; }
    AlertPresenter& alerts() const { return *alerts_; }
    ApplicationServices& application() const { return *application_; }
    void setUi(std::shared_ptr<UiFactory> ui) { ui_ = std::move(ui); }
    void setAlerts(std::shared_ptr<AlertPresenter> alerts) { alerts_ = std::move(alerts); }
    void setApplication(std::shared_ptr<ApplicationServices> application) {
        application_ = std::move(application);
    }

    // System services used once per run; headless until a shell installs
    // its own.
    WindowFactory& windows() const { return *windows_; }
    SearchIndex& searchIndex() const { return *searchIndex_; }
    CrashReporting& crashReporting() const { return *crashReporting_; }
    // The one location service of the device, made on first use.
    std::shared_ptr<LocationManager> locationManager();
    // The running system's version ("12", "9.0"); empty when unknown.
    const std::string& systemVersion() const { return systemVersion_; }
    UserInterfaceIdiom idiom() const { return idiom_; }
    void setWindows(std::shared_ptr<WindowFactory> windows) { windows_ = std::move(windows); }
    void setSearchIndex(std::shared_ptr<SearchIndex> index) { searchIndex_ = std::move(index); }
    void setCrashReporting(std::shared_ptr<CrashReporting> reporting) {
        crashReporting_ = std::move(reporting);
    }
    void setLocationManager(std::shared_ptr<LocationManager> manager) {
        locationManager_ = std::move(manager);
    }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    void setIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    // Device and network information; the Linux implementations unless a
    // setter put others in place. Set them before the services are used.
    DeviceInfo& deviceInfo() const { return *deviceInfo_; }
    NetworkMonitor& networkMonitor() const { return *networkMonitor_; }
    void setDeviceInfo(std::shared_ptr<DeviceInfo> deviceInfo);
    void setNetworkMonitor(std::shared_ptr<NetworkMonitor> networkMonitor);

    std::shared_ptr<Clock> clockPtr() const { return clock_; }
    std::shared_ptr<MainQueue> mainQueuePtr() const { return mainQueue_; }
    std::shared_ptr<HttpClient> httpPtr() const { return http_; }

    // The one instance of T for this platform, made by `make` on first use.
    // Thread-safe; `make` may itself ask for other shared instances.
    template <typename T>
    std::shared_ptr<T> shared(const std::function<std::shared_ptr<T>()>& make) {
        const std::lock_guard lock(sharedMutex_);
        auto& slot = shared_[std::type_index(typeid(T))];
        if (!slot) slot = make();
        return std::static_pointer_cast<T>(slot);
    }
    // Replaces (or, with nullptr, forgets) the shared instance of T.
    template <typename T>
    void setShared(std::shared_ptr<T> instance) {
        const std::lock_guard lock(sharedMutex_);
        shared_[std::type_index(typeid(T))] = std::move(instance);
    }

    // The work started and not finished (HTTP requests in flight count
    // themselves); the app has settled when its count is 0 and the main
    // queue is idle.
    PendingWork& pendingWork() { return pendingWork_; }

    // Ends a run: the HTTP client stops first, so no completion runs past
    // this point and work still queued fails fast as it would offline
    // (kept where its owner keeps failures); then the shared instances go.
    // The destructor does it too; idempotent.
    void shutDown();

    // Lets go of every shared instance (each finishes its work as it goes).
    // The end of a run calls it: a shared instance that holds the platform
    // (a measurement keeping its services) would otherwise keep it, and its
    // worker threads, alive past the end of main.
    void releaseSharedInstances();

    // The platform the shared instances are built from. Set once by the
    // process entry (or by a test); asking before that is a programming error.
    static Platform& current();
    static std::shared_ptr<Platform> currentPtr();
    static bool hasCurrent();
    static void setCurrent(std::shared_ptr<Platform> platform);

  private:
    AppHome home_;
    std::shared_ptr<const BundleInfo> bundle_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<UiFactory> ui_;
    std::shared_ptr<AlertPresenter> alerts_;
    std::shared_ptr<ApplicationServices> application_;
    std::shared_ptr<WindowFactory> windows_;
    std::shared_ptr<SearchIndex> searchIndex_;
    std::shared_ptr<CrashReporting> crashReporting_;
    std::shared_ptr<LocationManager> locationManager_;
    std::string systemVersion_;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    std::shared_ptr<DeviceInfo> deviceInfo_;
    std::shared_ptr<NetworkMonitor> networkMonitor_;
    std::recursive_mutex sharedMutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> shared_;
    PendingWork pendingWork_;
    PendingWork::Registration requestsInFlight_;
};

// Installs a platform as the current one for a scope, restoring the previous.
class ScopedPlatform {
  public:
    explicit ScopedPlatform(std::shared_ptr<Platform> platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

  private:
    std::shared_ptr<Platform> previous_;
};

}  // namespace ulvo
