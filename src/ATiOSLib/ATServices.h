// What the XITI tag uses of the system, handed in by whoever makes it. The
// tag and the pieces behind it keep these for their whole life; none of them
// holds a tag, so the tag kept by the app's shared instances keeps no cycle
// alive.
#pragma once

#include <memory>

#include "platform/AppHome.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/PendingWork.h"
#include "platform/UserDefaults.h"

namespace ulvo {

class Platform;

struct ATServices {
    // The app home: the crash mark lives in its Documents folder.
    AppHome home;
    // The site's collector keys and the application's version and identifier.
    std::shared_ptr<const BundleInfo> bundle;
    std::shared_ptr<Clock> clock;
    // Reachability changes and the rich-media refresh run here.
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<HttpClient> http;
    // The visit bookkeeping, the client identifier and the TV-tracking visit.
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<DeviceInfo> device;
    std::shared_ptr<NetworkMonitor> network;
    // NuggAd answers and reachability changes are posted here.
    std::shared_ptr<NotificationCenter> notifications;
    // Where the tag counts its queued hits, from its construction on; it
    // registers weakly, so the count may go first. Null: counted nowhere.
    PendingWork* pendingWork = nullptr;

    // The services of a platform.
    static ATServices of(Platform& platform);
};

}  // namespace ulvo
