// Turns the tracking manager's events that the XITI adapter knows into
// user-info dictionaries with a fixed vocabulary. Stateless.
#pragma once

#include <string>

#include "base/Value.h"

namespace ulvo {

// User-info keys.
inline constexpr const char* kWZTitle = "WZTitle";
inline constexpr const char* kWZContext = "WZContext";
inline constexpr const char* kWZClick = "WZClick";
inline constexpr const char* kWZTrackingLocationAuthorizationStatus =
    "WZTrackingLocationAuthorizationStatus";
inline constexpr const char* kWZEvent = "event";
inline constexpr const char* kWZCustom = "custom";

class WZXITIUserInfoMapper {
  public:
    // The user info for one of the four events; absent for any other.
    Value userInfoForEventWithName(const std::string& name, const Value& properties) const;

    Value userInfoForRequestPermissionsWithProperties(const Value& properties) const;
    Value userInfoForAppBecomeActive() const;
    Value userInfoForAppDidEnterBackground() const;
    Value userInfoForLocationDidChangeAuthorizationWithProperties(const Value& properties) const;
};

}  // namespace ulvo
