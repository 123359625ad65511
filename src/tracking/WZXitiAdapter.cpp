/*
 * Connects the tracking manager to XITI. A fixed map decides which event names are handled and
 * which XITI kind each becomes. A handled event is translated into a kind and the mapper's user
 * info, then passed to the one shared WZXITITrackingManager. The first ATException marks the tag
 * unavailable, and from then on every event is dropped.
 */
#include "tracking/WZXitiAdapter.h"

#include "ATiOSLib/ATException.h"
#include "platform/Log.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

// Maps four event names to three kinds: becoming active and entering the background both become an
// application event.
WZXitiAdapter::WZXitiAdapter(Platform& platform)
    : trackingManager_(WZXITITrackingManager::instance(platform)),
      eventsMap_{
          {kWZTrackingManagerRequestPermissionsEvent, kWZTrackingNotificationClick},
          {kWZTrackingManagerApplicationDidBecomeActive, kWZTrackingNotificationAppEvent},
          {kWZTrackingManagerApplicationDidEnterBackground, kWZTrackingNotificationAppEvent},
          {kWZTrackingManagerLocationDidChangeAuthorizationEvent,
           kWZTrackingNotificationLocationAuthorization},
      } {}

bool WZXitiAdapter::supportsEventWithName(const std::string& name) const {
    return eventsMap_.contains(name);
}

Value WZXitiAdapter::translateTrackingManagerEvent(const std::string& name,
                                                   const Value& properties) const {
    const auto kind = eventsMap_.find(name);
    return Value::dict({
        {"eventName", kind == eventsMap_.end() ? Value() : Value(kind->second)},
        {"userInfo", mapper_.userInfoForEventWithName(name, properties)},
    });
}

void WZXitiAdapter::trackEventWithName(const std::string& name, const Value& properties) {
    // Unsupported names and an unavailable tag return before any translation work.
    if (!supportsEventWithName(name) || tagUnavailable_) return;
    try {
        track(name, properties);
    } catch (const ATException& e) {
        // The tag is made by the first event; without its bundle keys it
        // never will be. Said once; the app goes on without XITI.
        if (!tagUnavailable_.exchange(true)) Log::write(e.reason());
    }
}

void WZXitiAdapter::track(const std::string& name, const Value& properties) {
    // Translation gives eventName absent for an unmapped name. That yields kind "", which matches
    // no branch below.
    const Value translated = translateTrackingManagerEvent(name, properties);
    const std::string kind = translated["eventName"].stringOr("");
    const Value userInfo = translated["userInfo"];
    // The kind picks the entry point; each entry point reads its own fields from the user info.
    if (kind == kWZTrackingNotificationClick) {
        trackingManager_->trackItemTouchWithUserInfo(userInfo);
    } else if (kind == kWZTrackingNotificationAppEvent) {
        trackingManager_->trackAppEventWithUserInfo(userInfo);
    } else if (kind == kWZTrackingNotificationLocationAuthorization) {
        trackingManager_->trackLocationAuthorizationWithUserInfo(userInfo);
    }
}

}  // namespace ulvo
