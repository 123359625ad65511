// The glue to the audience SDK: configures it at start-up, starts beacon
// collection, and on every activation of the application fetches the
// audiences, stores their tags and reports the current tag list. Main
// thread only.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "tracking/AudienceSdk.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

class WZGlimr : public std::enable_shared_from_this<WZGlimr> {
  public:
    // Bundle information key of the SDK's API token (a UUID).
    static constexpr const char* kApiTokenKey = "WZGlimrApiToken";
    static constexpr int kPinningMode = 1;

    // Configures `sdk` (null: the platform's shared audience SDK, the
    // stand-in unless one was installed) and starts collecting.
    static std::shared_ptr<WZGlimr> create(std::shared_ptr<AudienceSdk> sdk, Platform& platform);
    // The platform's shared audience SDK.
    static std::shared_ptr<AudienceSdk> sharedSdk(Platform& platform);

    AudienceConfiguration createConfiguration() const;
    // Asks for audiences and geotags; the answer's tags go to the store.
    void fetchAudiences();
    void stopCollectiong();

    const std::shared_ptr<BeaconCollector>& beaconManager() const { return beaconManager_; }
    const std::shared_ptr<AudienceClient>& audienceManager() const { return audienceManager_; }
    const std::shared_ptr<WZTrackingManager>& trackingManager() const { return trackingManager_; }
    void setTrackingManager(std::shared_ptr<WZTrackingManager> manager) {
        trackingManager_ = std::move(manager);
    }

    WZGlimr(std::shared_ptr<AudienceSdk> sdk, Platform& platform);

  private:
    void audiencesArrived(const Value& result);

    Platform& platform_;
    std::shared_ptr<BeaconCollector> beaconManager_;
    std::shared_ptr<AudienceClient> audienceManager_;
    std::shared_ptr<WZTrackingManager> trackingManager_;
};

}  // namespace ulvo
