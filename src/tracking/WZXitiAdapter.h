// The tracking adapter for the XITI tag: understands becoming active,
// entering the background, a location-permission request and a change of
// location authorisation; ignores every other event.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "base/Value.h"
#include "platform/Platform.h"
#include "tracking/WZTrackingAdapter.h"
#include "tracking/WZXITITrackingManager.h"
#include "tracking/WZXITIUserInfoMapper.h"

namespace ulvo {

// XITI event kinds.
inline constexpr const char* kWZTrackingNotificationClick = "WZTrackingNotificationClick";
inline constexpr const char* kWZTrackingNotificationAppEvent = "WZTrackingNotificationAppEvent";
inline constexpr const char* kWZTrackingNotificationLocationAuthorization =
    "WZTrackingNotificationLocationAuthorization";

class WZXitiAdapter final : public WZTrackingAdapter {
  public:
    explicit WZXitiAdapter(Platform& platform);

    static constexpr const char* kIdentifier = "WZXitiAdapter";
    std::string adapterIdentifier() const override { return kIdentifier; }

    bool supportsEventWithName(const std::string& name) const;
    // { "eventName": the XITI event kind, "userInfo": the mapper's user info }
    Value translateTrackingManagerEvent(const std::string& name, const Value& properties) const;
    void trackEventWithName(const std::string& name, const Value& properties) override;

    const std::map<std::string, std::string, std::less<>>& eventsMap() const { return eventsMap_; }

  private:
    void track(const std::string& name, const Value& properties);

    std::shared_ptr<WZXITITrackingManager> trackingManager_;
    // Set when the tag cannot be made (the bundle lacks the collector's
    // keys): the app then runs without XITI.
    std::atomic<bool> tagUnavailable_{false};
    WZXITIUserInfoMapper mapper_;
    const std::map<std::string, std::string, std::less<>> eventsMap_;
};

}  // namespace ulvo
