/*
 * Turns tracking-manager events into XITI user-info dictionaries. Four event names are recognised,
 * each with its own builder, and any other name gives an absent Value. Builders read only the
 * given properties, so the mapper keeps no state between calls.
 */
#include "tracking/WZXITIUserInfoMapper.h"

#include "tracking/WZTrackingManager.h"

namespace ulvo {

namespace {
// Click type of an action click.
constexpr int kActionClick = 3;
}  // namespace

Value WZXITIUserInfoMapper::userInfoForEventWithName(const std::string& name,
                                                     const Value& properties) const {
    // Names are compared as exact text against the catalogue constants. The first match wins.
    if (name == kWZTrackingManagerRequestPermissionsEvent) {
        return userInfoForRequestPermissionsWithProperties(properties);
    }
    if (name == kWZTrackingManagerApplicationDidBecomeActive) return userInfoForAppBecomeActive();
    if (name == kWZTrackingManagerApplicationDidEnterBackground) {
        return userInfoForAppDidEnterBackground();
    }
    if (name == kWZTrackingManagerLocationDidChangeAuthorizationEvent) {
        return userInfoForLocationDidChangeAuthorizationWithProperties(properties);
    }
    return {};
}

Value WZXITIUserInfoMapper::userInfoForRequestPermissionsWithProperties(
    const Value& properties) const {
    const std::string requestedType = properties["requestedType"].stringOr("");
    std::string title;
    // Only the two requested types shown here get a title. Any other value, or a missing one,
    // leaves the title empty while the context and click type are still set.
    if (requestedType == "when in use") {
        title = "RequestWhenInUseLocationAuthorization";
    } else if (requestedType == "location authorization (iOS 7)") {
        title = "RequestLocationAuthorization(iOS7)";
    }
    // Every permission request is reported as an action click in the "Permissions" context.
    return Value::dict({{kWZTitle, title}, {kWZContext, "Permissions"}, {kWZClick, kActionClick}});
}

Value WZXITIUserInfoMapper::userInfoForAppBecomeActive() const {
    return Value::dict({{kWZEvent, "App::Activated"}});
}

Value WZXITIUserInfoMapper::userInfoForAppDidEnterBackground() const {
    return Value::dict({{kWZEvent, "App::Background"}});
}

Value WZXITIUserInfoMapper::userInfoForLocationDidChangeAuthorizationWithProperties(
    const Value& properties) const {
    // The status is copied from properties["status"] as it is, so it is absent when the event has
    // no status. WZXITITrackingManager then reads it as 0 and sends nothing.
    return Value::dict({{kWZTitle, "Location"},
                        {kWZContext, "Authorization"},
                        {kWZClick, kActionClick},
                        {kWZTrackingLocationAuthorizationStatus, properties["status"]}});
}

}  // namespace ulvo
