// The home weather page: a weather page with a pin button in the navigation
// bar that jumps to the forecast for the device's position. It is the
// location service's delegate, so every fix the service delivers loads that
// forecast here. With location permission denied, the pin offers to open the
// application's settings instead. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/LocationManager.h"
#include "platform/Platform.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "weather/WZCoreLocationController.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo {

class WZMainWeatherViewController : public WZWeatherWebViewController {
  public:
    static constexpr const char* kNibName = "WZMainWeatherViewController";
    static constexpr const char* kPinImage = "icon_pin";
    static constexpr Rect kPinFrame{{0, 0}, {21, 32}};
    static constexpr const char* kDeniedAlertTitle = "Error";
    static constexpr const char* kDeniedAlertMessage =
        "For å få tilgang til nye tjenester basert på hvor du er, må du gi tilgang til "
        "Ulvo-appen. Gå til Innstillinger, deretter Sted";
    static constexpr const char* kDeniedAlertCancel = "OK";
    static constexpr const char* kDeniedAlertOpenSettings = "Åpne Innstillinger";
    static constexpr int kOpenSettingsButtonIndex = 1;

    explicit WZMainWeatherViewController(Platform& platform);
    std::string className() const override { return "WZMainWeatherViewController"; }

    // The location service, given by the application; the pin starts and
    // leaving the screen stops its position updates.
    void setCoreLocationController(std::shared_ptr<WZCoreLocationController> controller) {
        coreLocationController_ = std::move(controller);
    }
    const std::shared_ptr<WZCoreLocationController>& coreLocationController() const {
        return coreLocationController_;
    }

    // The base items followed by the pin button.
    std::vector<std::shared_ptr<BarButtonItem>> createNavigationBarItems() override;
    // The pin is enabled exactly while location use is authorised (always
    // or when in use).
    void enableNotificationButtonIfNeeded();
    // The application is about to come back to the foreground: the
    // application calls this on every return, as the permission may have
    // changed in the settings meanwhile.
    void didEnterForeground();
    // The pin's action: a position fix, or the denied alert.
    void showWeatherForCurrentLocation();
    void viewDidDisappear(bool animated) override;

    // Only the denied alert's buttons do anything; "Åpne Innstillinger"
    // opens the application's settings.
    void alertClickedButtonAtIndex(Alert& alert, int buttonIndex) override;

    const std::shared_ptr<Button>& currentLocationButton() const { return currentLocationButton_; }
    const std::shared_ptr<Alert>& localisationErrorAlert() const { return localisationErrorAlert_; }

  private:
    // The service the pin drives: the controller's, else the device's.
    LocationManager& locationManager() const;

    std::shared_ptr<WZCoreLocationController> coreLocationController_;
    std::shared_ptr<Button> currentLocationButton_;
    std::shared_ptr<Alert> localisationErrorAlert_;
};

}  // namespace ulvo
