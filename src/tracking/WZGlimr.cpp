/*
 * Connects the application to an audience SDK. Construction builds a configuration from bundle
 * settings and makes a beacon collector. It starts that collector with a trigger handler that only
 * logs, then makes an audience client with the same token. fetchAudiences asks that client for
 * results; the answer's string tags are stored through WZAdTagAdapter, and the full unexpired tag
 * list goes to the tracking manager if one was set. The object must be owned by a shared_ptr, as
 * create does; otherwise the weak callback finds nothing and the answer is dropped.
 */
#include "tracking/WZGlimr.h"

#include "base/Uuid.h"
#include "platform/Log.h"
#include "tracking/NullAudienceSdk.h"
#include "tracking/WZAdTagAdapter.h"

namespace ulvo {

std::shared_ptr<AudienceSdk> WZGlimr::sharedSdk(Platform& platform) {
    return platform.shared<AudienceSdk>(
        [&platform] { return std::make_shared<NullAudienceSdk>(platform.mainQueuePtr()); });
}

std::shared_ptr<WZGlimr> WZGlimr::create(std::shared_ptr<AudienceSdk> sdk, Platform& platform) {
    if (!sdk) sdk = sharedSdk(platform);
    return std::make_shared<WZGlimr>(std::move(sdk), platform);
}

WZGlimr::WZGlimr(std::shared_ptr<AudienceSdk> sdk, Platform& platform) : platform_(platform) {
    const AudienceConfiguration configuration = createConfiguration();
    beaconManager_ = sdk->makeBeaconCollector(configuration);
    beaconManager_->startCollecting();
    beaconManager_->setTriggerHandler(
        [](const Value& event) { Log::format("GLIMR TRIGGER  {}", event.description()); });
    audienceManager_ = sdk->makeAudienceClient(configuration.apiToken);
}

AudienceConfiguration WZGlimr::createConfiguration() const {
    AudienceConfiguration configuration;
    configuration.pinningMode = kPinningMode;
    const std::string token = platform_.bundle().string(kApiTokenKey);
    // An invalid token leaves apiToken empty, and the audience client below is still made with
    // that empty text.
    if (const auto uuid = canonicalUuid(token)) {
        configuration.apiToken = *uuid;
    } else {
        Log::format("GLIMR: the bundle setting {} holds no UUID; no API token", kApiTokenKey);
    }
    configuration.suppressBluetoothAccuracyAlert = true;
    // The location service asks for permission itself.
    configuration.askForLocationPermission = false;
    return configuration;
}

void WZGlimr::fetchAudiences() {
    // Held weakly so a pending answer neither keeps this object alive nor calls into a destroyed
    // one.
    std::weak_ptr<WZGlimr> weak = weak_from_this();
    audienceManager_->audiencesAndGeotags([weak](const Value& result) {
        if (const auto self = weak.lock()) self->audiencesArrived(result);
    });
}

void WZGlimr::audiencesArrived(const Value& result) {
    Log::format("GLIMR AUDIENCES 1 {}", result.description());
    const Array* tags = result["tags"].asArray();
    // An answer without tags changes neither the store nor the report.
    if (!tags || tags->empty()) return;
    std::vector<std::string> texts;
    for (const Value& tag : *tags) {
        // Non-string tags are dropped.
        if (const std::string* text = tag.asString()) texts.push_back(*text);
    }
    WZAdTagAdapter::addTagsFromGlimrAudience(texts, platform_);
    const auto current = WZAdTagAdapter::getCurrentTags(platform_);
    // The report carries every stored unexpired tag, not only this answer's. For example, fetching
    // [a] while b is still stored reports [b, a].
    if (current.empty() || !trackingManager_) return;
    Array list(current.begin(), current.end());
    trackingManager_->trackEventWithName(kWZTrackingManagerRegisteredGlimrTagsEvent,
                                         Value::dict({{"GLIMR-tags", Value(std::move(list))}}));
}

void WZGlimr::stopCollectiong() {
    beaconManager_->stopCollecting();
}

}  // namespace ulvo
