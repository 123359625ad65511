/*
 * Builds and sends XITI tags for the three kinds of event the XITI adapter passes on: clicks,
 * application events and changes of location authorisation. Each entry point reads its fields from
 * a user-info dictionary made by WZXITIUserInfoMapper. Missing strings become "" and a missing
 * click type becomes 0. Application events also carry two custom form values. These come from the
 * DeviceState callbacks, which are swapped under mutex_ and called without it. Location changes
 * are deduplicated against a status kept in user defaults, so a status is sent only when it
 * differs from the one last sent.
 */
#include "tracking/WZXITITrackingManager.h"

#include "ATiOSLib/ATParams.h"
#include "ATiOSLib/ATTag.h"
#include "platform/Log.h"
#include "tracking/WZXITIUserInfoMapper.h"

namespace ulvo {

namespace {
constexpr const char* kStoredStatusKey = "WZTrackingLocationAuthorizationStatus";
constexpr const char* kLatestLocationStatusKey = "LetestAuthorisationStatus";
}  // namespace

WZXITITrackingManager::WZXITITrackingManager(Platform& platform) : platform_(platform) {
    // The lambda captures the Platform by reference, so the platform must outlive this manager.
    deviceState_.locationAuthorizationStatus = [&platform] {
        return static_cast<int>(platform.defaults().integerForKey(kLatestLocationStatusKey));
    };
    deviceState_.notificationsEnabled = [] { return false; };
}

std::shared_ptr<WZXITITrackingManager> WZXITITrackingManager::instance(Platform& platform) {
    return platform.shared<WZXITITrackingManager>(
        [&platform] { return std::make_shared<WZXITITrackingManager>(platform); });
}

void WZXITITrackingManager::setDeviceState(DeviceState state) {
    const MutexLock lock(mutex_);
    // Only the callbacks that are set are replaced; an empty member keeps the current callback.
    if (state.locationAuthorizationStatus) {
        deviceState_.locationAuthorizationStatus = std::move(state.locationAuthorizationStatus);
    }
    if (state.notificationsEnabled) {
        deviceState_.notificationsEnabled = std::move(state.notificationsEnabled);
    }
}

void WZXITITrackingManager::trackItemTouchWithUserInfo(const Value& userInfo) {
    const std::string title = userInfo[kWZTitle].stringOr("");
    const std::string context = userInfo[kWZContext].stringOr("");
    const int clickType = static_cast<int>(userInfo[kWZClick].asInteger().value_or(0));
    Log::format("tracking {} {}", context, title);
    ATParams params(ATTag::sharedATTag(platform_));
    // The click label joins context and title with "::". For example, context "Permissions" and
    // title "RequestWhenInUseLocationAuthorization" with click type 3 give
    // "Permissions::RequestWhenInUseLocationAuthorization".
    params.xt_click("1", context + "::" + title, clickType);
    params.xt_sendTag();
}

void WZXITITrackingManager::trackAppEventWithUserInfo(const Value& userInfo) {
    Log::format("tracking {}", userInfo.description());
    ATParams params(ATTag::sharedATTag(platform_));
    // The custom criterion is added only when "custom" is a dictionary; its name and value default
    // to "".
    if (const Value custom = userInfo[kWZCustom]; custom.isDictionary()) {
        params.setCustomCritera(custom["name"].stringOr(""), custom["value"].stringOr(""));
    }
    addDeviceInfoToTag(params);
    // The page is the event name, for example "App::Activated" or "App::Background".
    params.setPage(userInfo[kWZEvent].stringOr(""));
    params.setLevel2("1");
    params.xt_sendTag();
}

void WZXITITrackingManager::addDeviceInfoToTag(ATParams& params) const {
    // The callbacks are copied under the lock and called after it is released, so a slow callback
    // does not hold mutex_ and a callback may call setDeviceState without deadlocking.
    DeviceState state;
    {
        const MutexLock lock(mutex_);
        state = deviceState_;
    }
    // Form "1" is the status number as text, and form "2" is "1" or "0" for notifications.
    params.setCustomForm("1", std::to_string(state.locationAuthorizationStatus()));
    params.setCustomForm("2", state.notificationsEnabled() ? "1" : "0");
}

void WZXITITrackingManager::trackLocationAuthorizationWithUserInfo(const Value& userInfo) {
    const std::string title = userInfo[kWZTitle].stringOr("");
    const std::string context = userInfo[kWZContext].stringOr("");
    const std::int64_t status =
        userInfo[kWZTrackingLocationAuthorizationStatus].asInteger().value_or(0);
    const int clickType = static_cast<int>(userInfo[kWZClick].asInteger().value_or(0));

    UserDefaults& defaults = platform_.defaults();
    const std::int64_t stored = defaults.integerForKey(kStoredStatusKey);
    // Status 0 (not determined, and also the value when the key is missing) and a repeat of the
    // stored status send nothing. For example, with 2 stored and status 3, the label is
    // "Authorization::Location::Authorized/Always", and 3 is stored afterwards.
    if (stored == status || status == 0) return;

    Log::format("tracking {} {}", context, title);
    ATParams params(ATTag::sharedATTag(platform_));
    const std::string authorization = getAuthorizationStringFromNumber(status);
    Log::format("Changed location authorization status for {}", authorization);
    params.xt_click("1", context + "::" + title + "::" + authorization, clickType);
    params.xt_sendTag();
    // The status is stored only after the tag is sent. If sending throws, nothing is stored and
    // the same status is tried again next time.
    defaults.setObject(Value(static_cast<long long>(status)), kStoredStatusKey);
    defaults.synchronize();
}

std::string WZXITITrackingManager::getAuthorizationStringFromNumber(std::int64_t status) {
    // Any value other than 1 through 4, including 0, gives "Unknown".
    switch (status) {
        case 1:
            return "Restricted";
        case 2:
            return "Denied";
        case 3:
            return "Authorized/Always";
        case 4:
            return "WhenInUse";
        default:
            return "Unknown";
    }
}

}  // namespace ulvo
