// Fills and sends XITI tags for the XITI adapter: action clicks, application
// events with the device's custom variables, and changes of the location
// authorisation (each status reported once, across runs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/Platform.h"

namespace ulvo {

class ATParams;

class WZXITITrackingManager {
  public:
    // What the device says about permissions, read when a tag is filled.
    struct DeviceState {
        // The current location authorisation status (0 not determined, 1
        // restricted, 2 denied, 3 always, 4 when in use).
        std::function<int()> locationAuthorizationStatus;
        // Whether any kind of notification is enabled.
        std::function<bool()> notificationsEnabled;
    };

    // By default the location status is the last one the location service
    // reported (user defaults "LetestAuthorisationStatus"), and
    // notifications are off: this platform has no push notifications.
    explicit WZXITITrackingManager(Platform& platform);
    static std::shared_ptr<WZXITITrackingManager> instance(Platform& platform);

    void setDeviceState(DeviceState state) EXCLUDES(mutex_);

    void trackItemTouchWithUserInfo(const Value& userInfo);
    void trackAppEventWithUserInfo(const Value& userInfo);
    void trackLocationAuthorizationWithUserInfo(const Value& userInfo);

    static std::string getAuthorizationStringFromNumber(std::int64_t status);
    void addDeviceInfoToTag(ATParams& params) const EXCLUDES(mutex_);

  private:
    Platform& platform_;
    mutable Mutex mutex_;
    DeviceState deviceState_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
