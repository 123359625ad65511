/*
 * Builds the platform from the services passed in, plus the headless UI and system services and
 * the Linux device and network services. It then derives the user defaults from the bundle
 * identifier and registers the HTTP client's in-flight count as pending work. Shared instances
 * live in slots that are found by type under sharedMutex_ and filled under each slot's own lock;
 * releasing them moves each instance out and destroys it with no lock held.
 */
#include "platform/Platform.h"

#include <vector>

#include "platform/headless/HeadlessLocationManager.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/linux/DesktopEntrySearchIndex.h"

#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessApplicationServices.h"
#include "platform/headless/HeadlessUiFactory.h"
#include "platform/linux/LinuxDeviceInfo.h"
#include "platform/linux/LinuxNetworkMonitor.h"

namespace ulvo {

Platform::Platform(AppHome home, std::shared_ptr<const BundleInfo> bundle,
                   std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                   std::shared_ptr<HttpClient> http, UserDefaults::Unreadable unreadableDefaults)
    : home_(std::move(home)),
      bundle_(std::move(bundle)),
      clock_(std::move(clock)),
      mainQueue_(std::move(mainQueue)),
      http_(std::move(http)),
      ui_(std::make_shared<HeadlessUiFactory>(mainQueue_)),
      alerts_(std::make_shared<HeadlessAlertPresenter>()),
      application_(std::make_shared<HeadlessApplicationServices>()),
      windows_(std::make_shared<HeadlessWindowFactory>()),
      searchIndex_(std::make_shared<HeadlessSearchIndex>()),
      crashReporting_(std::make_shared<HeadlessCrashReporting>()),
      systemVersion_(operatingSystemVersion()),
      deviceInfo_(std::make_shared<LinuxDeviceInfo>()),
      networkMonitor_(std::make_shared<LinuxNetworkMonitor>()) {
    const std::string identifier = bundle_->identifier();
    // An identifier "app" gives the file <preferences>/app.plist.
    defaults_ = std::make_shared<UserDefaults>(home_.preferences() / (identifier + ".plist"),
                                               unreadableDefaults);
    // The raw pointer stays valid: requestsInFlight_ is declared after http_, so it is destroyed
    // first and unregisters the probe before the client goes.
    requestsInFlight_ = pendingWork_.add([http = http_.get()] { return http->requestsInFlight(); });
}

Platform::~Platform() {
    shutDown();
}

void Platform::shutDown() {
    http_->stop();
    // Shared instances go next: they may still use the other services.
    releaseSharedInstances();
}

void Platform::releaseSharedInstances() {
    std::vector<SharedSlot*> slots;
    {
        const MutexLock lock(sharedMutex_);
        for (const auto& [type, slot] : shared_)
            slots.push_back(slot.get());
    }
    // Each goes outside every lock: its destructor may wait for its own
    // work, which may ask for other shared instances.
    for (SharedSlot* slot : slots) {
        // Declared outside the lock scope, so each instance is destroyed only after its slot lock
        // is released, at the end of each pass.
        std::shared_ptr<void> instance;
        {
            const MutexLock lock(slot->mutex);
            instance = std::move(slot->instance);
        }
    }
}

Platform::SharedSlot& Platform::sharedSlot(std::type_index type) {
    const MutexLock lock(sharedMutex_);
    // operator[] adds a null entry for a new type; the slot it returns lives on the heap, so a
    // rehash of the map does not move it.
    auto& slot = shared_[type];
    if (!slot) slot = std::make_unique<SharedSlot>();
    return *slot;
}

std::shared_ptr<LocationManager> Platform::locationManager() {
    const MutexLock lock(locationMutex_);
    if (!locationManager_) {
        locationManager_ = std::make_shared<HeadlessLocationManager>(*mainQueue_);
    }
    return locationManager_;
}

void Platform::setDeviceInfo(std::shared_ptr<DeviceInfo> deviceInfo) {
    // A null argument is ignored, so deviceInfo() always has an object to return.
    if (deviceInfo) deviceInfo_ = std::move(deviceInfo);
}

void Platform::setNetworkMonitor(std::shared_ptr<NetworkMonitor> networkMonitor) {
    if (networkMonitor) networkMonitor_ = std::move(networkMonitor);
}

}  // namespace ulvo
