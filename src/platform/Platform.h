// The platform bundle: every service the core reaches the operating system
// through. The process entry (or a test) builds one and hands it to what it
// makes; nothing finds it through a global. The app's shared instances are
// built from the platform they are asked of and kept inside it, so a test
// with a fresh platform (a temporary home, a fake clock, a headless main
// queue) gets fresh shared instances too, and nothing leaks between tests.
// A shared instance never owns the platform that keeps it (the SDKs keep
// only the services they use), so there is no cycle to break.
//
// The services are put in place (the setters) while the platform is built,
// before it is handed to anything that runs on another thread; after that
// they are only read. The shared instances and the location service are
// made on first use, from any thread, under the platform's locks. Lock
// order: a shared instance's slot lock, then the slot locks of the shared
// instances its maker asks for (makers ask down one way), then the map's
// lock (`sharedMutex_`, held only to find a slot); `locationMutex_` nests
// with none.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "base/Mutex.h"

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

class Platform : public std::enable_shared_from_this<Platform> {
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
    std::shared_ptr<LocationManager> locationManager() EXCLUDES(locationMutex_);
    // The running system's version ("12", "9.0"); empty when unknown.
    const std::string& systemVersion() const { return systemVersion_; }
    UserInterfaceIdiom idiom() const { return idiom_; }
    void setWindows(std::shared_ptr<WindowFactory> windows) { windows_ = std::move(windows); }
    void setSearchIndex(std::shared_ptr<SearchIndex> index) { searchIndex_ = std::move(index); }
    void setCrashReporting(std::shared_ptr<CrashReporting> reporting) {
        crashReporting_ = std::move(reporting);
    }
    void setLocationManager(std::shared_ptr<LocationManager> manager) EXCLUDES(locationMutex_) {
        const MutexLock lock(locationMutex_);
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
    std::shared_ptr<const BundleInfo> bundlePtr() const { return bundle_; }
    std::shared_ptr<UserDefaults> defaultsPtr() const { return defaults_; }
    std::shared_ptr<DeviceInfo> deviceInfoPtr() const { return deviceInfo_; }
    std::shared_ptr<NetworkMonitor> networkMonitorPtr() const { return networkMonitor_; }

    // The one instance of T for this platform, made by `make` on first use.
    // Thread-safe: callers asking for T while it is being made wait for it;
    // callers asking for other types do not (`make`, which may open files,
    // runs under T's own lock only). `make` may ask for other shared
    // instances, never for T itself: makers ask down one way (the tag for
    // its store, never the store for the tag), so their locks never cross.
    template <typename T>
    std::shared_ptr<T> shared(const std::function<std::shared_ptr<T>()>& make)
        EXCLUDES(sharedMutex_) {
        SharedSlot& slot = sharedSlot(std::type_index(typeid(T)));
        const MutexLock lock(slot.mutex);
        if (!slot.instance) slot.instance = make();
        return std::static_pointer_cast<T>(slot.instance);
    }
    // Replaces (or, with nullptr, forgets) the shared instance of T.
    template <typename T>
    void setShared(std::shared_ptr<T> instance) EXCLUDES(sharedMutex_) {
        SharedSlot& slot = sharedSlot(std::type_index(typeid(T)));
        std::shared_ptr<void> previous;
        const MutexLock lock(slot.mutex);
        previous = std::exchange(slot.instance, std::move(instance));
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

    // Lets go of every shared instance (each finishes its work as it goes),
    // while the services they use are still here. The end of a run calls it
    // (through shutDown); a test calls it to start afresh.
    void releaseSharedInstances() EXCLUDES(sharedMutex_);

  private:
    struct SharedSlot {
        // Held while the instance is made.
        Mutex mutex;
        std::shared_ptr<void> instance GUARDED_BY(mutex);
    };
    // T's slot, made on first use; slots live as long as the platform.
    SharedSlot& sharedSlot(std::type_index type) EXCLUDES(sharedMutex_);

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
    Mutex locationMutex_;
    std::shared_ptr<LocationManager> locationManager_ GUARDED_BY(locationMutex_);
    std::string systemVersion_;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    std::shared_ptr<DeviceInfo> deviceInfo_;
    std::shared_ptr<NetworkMonitor> networkMonitor_;
    // Guards the map only, never a constructor.
    Mutex sharedMutex_;
    std::unordered_map<std::type_index, std::unique_ptr<SharedSlot>> shared_
        GUARDED_BY(sharedMutex_);
    PendingWork pendingWork_;
    PendingWork::Registration requestsInFlight_;
};

}  // namespace ulvo
