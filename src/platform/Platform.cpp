#include "platform/Platform.h"

#include <atomic>
#include <stdexcept>

#include "platform/headless/HeadlessLocationManager.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/linux/DesktopEntrySearchIndex.h"

#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessApplicationServices.h"
#include "platform/headless/HeadlessUiFactory.h"
#include "platform/linux/LinuxDeviceInfo.h"
#include "platform/linux/LinuxNetworkMonitor.h"

namespace ulvo {

namespace {
std::shared_ptr<Platform>& currentSlot() {
    static std::shared_ptr<Platform> slot;
    return slot;
}
std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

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
    defaults_ = std::make_shared<UserDefaults>(home_.preferences() / (identifier + ".plist"),
                                               unreadableDefaults);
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
    std::unordered_map<std::type_index, std::shared_ptr<void>> shared;
    {
        const std::lock_guard lock(sharedMutex_);
        shared.swap(shared_);
    }
    shared.clear();
}

std::shared_ptr<LocationManager> Platform::locationManager() {
    if (!locationManager_) {
        locationManager_ = std::make_shared<HeadlessLocationManager>(*mainQueue_);
    }
    return locationManager_;
}

void Platform::setDeviceInfo(std::shared_ptr<DeviceInfo> deviceInfo) {
    if (deviceInfo) deviceInfo_ = std::move(deviceInfo);
}

void Platform::setNetworkMonitor(std::shared_ptr<NetworkMonitor> networkMonitor) {
    if (networkMonitor) networkMonitor_ = std::move(networkMonitor);
}

Platform& Platform::current() {
    return *currentPtr();
}

std::shared_ptr<Platform> Platform::currentPtr() {
    const std::lock_guard lock(currentMutex());
    if (!currentSlot()) throw std::logic_error("no current platform has been set");
    return currentSlot();
}

bool Platform::hasCurrent() {
    const std::lock_guard lock(currentMutex());
    return currentSlot() != nullptr;
}

void Platform::setCurrent(std::shared_ptr<Platform> platform) {
    const std::lock_guard lock(currentMutex());
    currentSlot() = std::move(platform);
}

ScopedPlatform::ScopedPlatform(std::shared_ptr<Platform> platform) {
    const std::lock_guard lock(currentMutex());
    previous_ = std::exchange(currentSlot(), std::move(platform));
}

ScopedPlatform::~ScopedPlatform() {
    std::shared_ptr<Platform> leaving;
    {
        const std::lock_guard lock(currentMutex());
        leaving = std::exchange(currentSlot(), std::move(previous_));
    }
}

}  // namespace ulvo
