// The device's location service: permission, position updates and
// significant-change monitoring. Main thread only; callbacks arrive on the
// main thread.
#pragma once

#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/Value.h"

namespace ulvo {

// The platform's authorisation status values.
enum class AuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

// Error domain and codes of the location service.
namespace locationerror {
inline constexpr const char* kDomain = "kCLErrorDomain";
inline constexpr long kLocationUnknown = 0;
inline constexpr long kDenied = 1;
}  // namespace locationerror

struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;  // metres
    Date timestamp;
    friend bool operator==(const Location&, const Location&) = default;
};

class LocationManager;

class LocationManagerDelegate {
  public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didChangeAuthorizationStatus(LocationManager& manager,
                                              AuthorizationStatus status) = 0;
    virtual void didUpdateToLocation(LocationManager& manager, const Location& location,
                                     const std::optional<Location>& previous) = 0;
    virtual void didFailWithError(LocationManager& manager, const Error& error) = 0;
};

class LocationManager {
  public:
    static constexpr double kAccuracyKilometer = 1000;

    virtual ~LocationManager() = default;

    virtual bool locationServicesEnabled() const = 0;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    // Older systems have no when-in-use request; callers test before use.
    virtual bool supportsWhenInUseAuthorization() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    virtual void startMonitoringSignificantLocationChanges() = 0;
    virtual void stopMonitoringSignificantLocationChanges() = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    virtual double desiredAccuracy() const = 0;
    // Not owned. Setting a delegate makes the service report the current
    // status to it soon after (on the main queue), as the platform does.
    virtual void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) = 0;
};

}  // namespace ulvo
