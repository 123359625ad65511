/*
 * Connects a LocationManager to the application: it asks for location permission, turns location
 * updates on or off as authorisation changes and reports results to its delegate. Permission
 * requests and authorisation changes are also sent as tracking events. A change is compared with
 * the last status stored in user defaults, so each new status is reported once and then stored.
 * Instances must be made through create, which registers the controller as the manager's delegate.
 */
#include "weather/WZCoreLocationController.h"

#include "platform/Log.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

WZCoreLocationController::WZCoreLocationController(std::shared_ptr<LocationManager> manager,
                                                   Platform& platform)
    : manager_(std::move(manager)), platform_(platform) {}

std::shared_ptr<WZCoreLocationController> WZCoreLocationController::create(
    std::shared_ptr<LocationManager> manager, Platform& platform) {
    // Construction happens in two steps, because setDelegate needs the shared_ptr that owns the
    // controller.
    auto controller = std::shared_ptr<WZCoreLocationController>(
        new WZCoreLocationController(std::move(manager), platform));
    controller->manager_->setDelegate(controller);
    controller->manager_->setDesiredAccuracy(LocationManager::kAccuracyKilometer);
    return controller;
}

void WZCoreLocationController::requestLocation() {
    // Nothing is requested when location services are off or access was already denied.
    if (!manager_->locationServicesEnabled()) return;
    if (manager_->authorizationStatus() == AuthorizationStatus::Denied) return;
    const auto tracker = WZTrackingManager::defaultManager(platform_);
    if (manager_->supportsWhenInUseAuthorization()) {
        manager_->requestWhenInUseAuthorization();
        // The status is read after the request. The event is sent only while the user has not yet
        // answered, so a status that is already decided sends nothing.
        if (manager_->authorizationStatus() == AuthorizationStatus::NotDetermined) {
            tracker->trackEventWithName(kWZTrackingManagerRequestPermissionsEvent,
                                        Value::dict({{"requestedType", "when in use"}}));
        }
    } else {
        // This path starts significant-change monitoring instead of asking for when-in-use
        // permission.
        manager_->startMonitoringSignificantLocationChanges();
        if (manager_->authorizationStatus() == AuthorizationStatus::NotDetermined) {
            tracker->trackEventWithName(
                kWZTrackingManagerRequestPermissionsEvent,
                Value::dict({{"requestedType", "location authorization (iOS 7)"}}));
        }
    }
}

int WZCoreLocationController::latestAuthorisationStatus() const {
    return static_cast<int>(platform_.defaults().integerForKey(kLatestStatusKey));
}

void WZCoreLocationController::setLatestAuthorisationStatus(int status) {
    platform_.defaults().setObject(Value(status), kLatestStatusKey);
    platform_.defaults().synchronize();
}

void WZCoreLocationController::didChangeAuthorizationStatus(LocationManager& manager,
                                                            AuthorizationStatus status) {
    const int s = static_cast<int>(status);
    Log::format("{}", "-[WZCoreLocationController locationManager:didChangeAuthorizationStatus:]");
    Log::format("status = {}", s);
    // Updates run only while authorised; any other status stops them.
    if (status == AuthorizationStatus::AuthorizedAlways ||
        status == AuthorizationStatus::AuthorizedWhenInUse) {
        manager.startUpdatingLocation();
    } else {
        manager.stopUpdatingLocation();
    }
    // For example, with 4 stored, a new status of 4 sends nothing. A change to 2 sends {"status":
    // 2} and then stores 2.
    if (s == latestAuthorisationStatus()) return;
    WZTrackingManager::defaultManager(platform_)->trackEventWithName(
        kWZTrackingManagerLocationDidChangeAuthorizationEvent, Value::dict({{"status", s}}));
    setLatestAuthorisationStatus(s);
}

void WZCoreLocationController::didUpdateToLocation(LocationManager& manager,
                                                   const Location& location,
                                                   const std::optional<Location>&) {
    // The delegate is held weakly; if it is gone, the location is dropped.
    if (const auto delegate = delegate_.lock()) delegate->locationUpdate(location);
    // Stops after the first fix, so each authorisation or request gives one update.
    manager.stopUpdatingLocation();
}

void WZCoreLocationController::didFailWithError(LocationManager& manager, const Error& error) {
    // The delegate hears about every error, including errors outside the location domain, which
    // are not logged.
    if (const auto delegate = delegate_.lock()) delegate->locationError(error);
    if (error.domain != locationerror::kDomain) return;
    if (error.code == locationerror::kLocationUnknown) {
        Log::write("Unknown location");
    } else if (error.code == locationerror::kDenied) {
        Log::write("User has denied access to the current location");
        // After a denial, significant-change monitoring is stopped as well.
        manager.stopMonitoringSignificantLocationChanges();
    } else {
        Log::write("Unknown error");
    }
}

}  // namespace ulvo
