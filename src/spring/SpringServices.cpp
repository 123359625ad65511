/*
 * Collects a Platform's home, bundle, clock, main queue and HTTP client, plus its pending-work
 * counter, into one SpringServices value.
 */
#include "spring/SpringServices.h"

#include "platform/Platform.h"

namespace ulvo {

SpringServices SpringServices::of(Platform& platform) {
    return SpringServices{platform.home(),         platform.bundlePtr(), platform.clockPtr(),
                          platform.mainQueuePtr(), platform.httpPtr(),   &platform.pendingWork()};
}

}  // namespace ulvo
