// A location service that tests and the headless driver act upon as the
// user (granting or denying) and as the device (fixes, errors).
#pragma once

#include <memory>

#include "platform/LocationManager.h"
#include "platform/MainQueue.h"

namespace ulvo {

class HeadlessLocationManager final : public LocationManager {
  public:
    explicit HeadlessLocationManager(
        MainQueue& mainQueue, AuthorizationStatus status = AuthorizationStatus::NotDetermined);

    bool locationServicesEnabled() const override { return servicesEnabled_; }
    AuthorizationStatus authorizationStatus() const override { return status_; }
    bool supportsWhenInUseAuthorization() const override { return supportsWhenInUse_; }
    void requestWhenInUseAuthorization() override { ++whenInUseRequests_; }
    void startUpdatingLocation() override { updating_ = true; }
    void stopUpdatingLocation() override { updating_ = false; }
    void startMonitoringSignificantLocationChanges() override { monitoring_ = true; }
    void stopMonitoringSignificantLocationChanges() override { monitoring_ = false; }
    void setDesiredAccuracy(double metres) override { accuracy_ = metres; }
    double desiredAccuracy() const override { return accuracy_; }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override;

    // The device and the user.
    void setServicesEnabled(bool enabled) { servicesEnabled_ = enabled; }
    void setSupportsWhenInUseAuthorization(bool supported) { supportsWhenInUse_ = supported; }
    // The status changes (or is reported again); the delegate hears of it.
    void changeAuthorizationStatus(AuthorizationStatus status);
    // A position fix, delivered only while updates or monitoring run.
    // Returns whether it was delivered.
    bool deliverFix(const Location& location);
    void fail(const Error& error);

    // What the app asked of the service.
    bool isUpdatingLocation() const { return updating_; }
    bool isMonitoringSignificantChanges() const { return monitoring_; }
    int whenInUseRequestCount() const { return whenInUseRequests_; }

  private:
    MainQueue& mainQueue_;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    AuthorizationStatus status_;
    bool servicesEnabled_ = true;
    bool supportsWhenInUse_ = true;
    bool updating_ = false;
    bool monitoring_ = false;
    int whenInUseRequests_ = 0;
    double accuracy_ = 0;
    std::optional<Location> last_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ulvo
