// The one file of the SDK that sees the platform: the services the tag uses
// of it, and the SDK's shared instances kept in it (the tag, its offline
// store and its class-wide settings), each made there on first use.
#include "ATiOSLib/ATServices.h"

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATTag.h"
#include "platform/Platform.h"

namespace ulvo {

namespace {

std::shared_ptr<ATTagClassSettings> classSettings(Platform& platform) {
    return platform.shared<ATTagClassSettings>(
        [] { return std::make_shared<ATTagClassSettings>(); });
}

}  // namespace

ATServices ATServices::of(Platform& platform) {
    return ATServices{platform.home(),
                      platform.bundlePtr(),
                      platform.clockPtr(),
                      platform.mainQueuePtr(),
                      platform.httpPtr(),
                      platform.defaultsPtr(),
                      platform.deviceInfoPtr(),
                      platform.networkMonitorPtr(),
                      NotificationCenter::defaultCenter(platform),
                      &platform.pendingWork()};
}

std::shared_ptr<ATTag> ATTag::sharedATTag(Platform& platform) {
    return platform.shared<ATTag>([&platform] {
        return ATTag::fromBundle(ATServices::of(platform), ATDbHelper::shared(platform),
                                 classSettings(platform));
    });
}

bool ATTag::hashUserId(Platform& platform) {
    return classSettings(platform)->hashUserId;
}

void ATTag::setHashUserId(bool hash, Platform& platform) {
    classSettings(platform)->hashUserId = hash;
}

std::shared_ptr<ATDbHelper> ATDbHelper::shared(Platform& platform) {
    return platform.shared<ATDbHelper>([&platform] {
        return std::make_shared<ATDbHelper>(
            platform.home().applicationSupport() / "ATInternet.sqlite",
            platform.bundle().directory() / "ATInternet.sqlite");
    });
}

}  // namespace ulvo
