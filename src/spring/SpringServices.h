// What the measurement uses of the system, handed in by whoever makes it.
// Spring keeps these for its whole life; none of them holds a Spring, so a
// Spring kept by the app's shared instances keeps no cycle alive.
#pragma once

#include <memory>

#include "platform/AppHome.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/PendingWork.h"

namespace ulvo {

class Platform;

struct SpringServices {
    // The app home: the buffer lives under its Library folder.
    AppHome home;
    // The measurement domain and the application's versions.
    std::shared_ptr<const BundleInfo> bundle;
    std::shared_ptr<Clock> clock;
    // The offline timer ticks here.
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<HttpClient> http;
    // Where Spring counts its queued work, from its construction on; it
    // registers weakly, so the count may go first. Null: counted nowhere.
    PendingWork* pendingWork = nullptr;

    // The services of a platform.
    static SpringServices of(Platform& platform);
};

}  // namespace ulvo
