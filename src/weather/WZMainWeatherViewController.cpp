/*
 * Adds the pin button and the location-permission handling to the weather page. The pin's enabled
 * state follows the authorisation status. A tap either starts position updates or shows the denied
 * alert, and leaving the screen stops the updates.
 */
#include "weather/WZMainWeatherViewController.h"

#include "platform/Log.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

WZMainWeatherViewController::WZMainWeatherViewController(Platform& platform)
    : WZWeatherWebViewController(kNibName, platform) {}

LocationManager& WZMainWeatherViewController::locationManager() const {
    // With no controller set, the platform's own manager is asked, so the pin can still be enabled
    // and checked.
    if (coreLocationController_) return coreLocationController_->locMgr();
    return *platform().locationManager();
}

std::vector<std::shared_ptr<BarButtonItem>>
WZMainWeatherViewController::createNavigationBarItems() {
    auto items = WZWeatherWebViewController::createNavigationBarItems();
    const std::weak_ptr<WZMainWeatherViewController> weak = weakSelf<WZMainWeatherViewController>();
    currentLocationButton_ = std::make_shared<Button>(kPinImage, kPinFrame, [weak] {
        if (const auto self = weak.lock()) self->showWeatherForCurrentLocation();
    });
    items.push_back(std::make_shared<BarButtonItem>(currentLocationButton_));
    // The pin must exist before this call, because enableNotificationButtonIfNeeded returns early
    // without it.
    enableNotificationButtonIfNeeded();
    return items;
}

void WZMainWeatherViewController::enableNotificationButtonIfNeeded() {
    if (!currentLocationButton_) return;
    const AuthorizationStatus status = locationManager().authorizationStatus();
    currentLocationButton_->setEnabled(status == AuthorizationStatus::AuthorizedAlways ||
                                       status == AuthorizationStatus::AuthorizedWhenInUse);
}

void WZMainWeatherViewController::didEnterForeground() {
    enableNotificationButtonIfNeeded();
}

void WZMainWeatherViewController::showWeatherForCurrentLocation() {
    Log::format("{}", "-[WZMainWeatherViewController showWeatherForCurrentLocation:]");
    // Only Denied blocks the pin. Other unauthorised statuses fall through to the start request.
    // The alert is kept in a field so its clicks can be told apart by identity.
    if (locationManager().authorizationStatus() == AuthorizationStatus::Denied) {
        localisationErrorAlert_ = std::make_shared<Alert>(
            kDeniedAlertTitle, kDeniedAlertMessage,
            std::vector<std::string>{kDeniedAlertCancel, kDeniedAlertOpenSettings},
            weakSelf<WZMainWeatherViewController>());
        platform().alerts().show(localisationErrorAlert_);
        return;
    }
    // Without a controller no fix would reach this page.
    if (coreLocationController_) coreLocationController_->locMgr().startUpdatingLocation();
    // The press is tracked even without a controller, but not when the alert was shown.
    WZTrackingManager::defaultManager(platform())
        ->trackEventWithName(kWZTrackingManagerButtonPressedEvent,
                             Value::dict({{"name", "Current Location Button"}}));
}

void WZMainWeatherViewController::alertClickedButtonAtIndex(Alert& alert, int buttonIndex) {
    // The page's network-error alert comes here too; it needs no answer.
    if (&alert != localisationErrorAlert_.get()) return;
    Log::format("buttonIndex = {}", buttonIndex);
    // Index 1 is the second button, "Åpne Innstillinger". "OK" at index 0 only closes the alert.
    if (buttonIndex == kOpenSettingsButtonIndex) {
        platform().application().openURL(kApplicationSettingsURL);
    }
}

void WZMainWeatherViewController::viewDidDisappear(bool animated) {
    WZWeatherWebViewController::viewDidDisappear(animated);
    // Updates stop on every disappearance, so pushing another page also ends any run the pin
    // started.
    if (coreLocationController_) coreLocationController_->locMgr().stopUpdatingLocation();
}

}  // namespace ulvo
