/*
 * Runs one queued request. In offline mode it hands the event back to Spring::send, which buffers
 * it while offline mode is still on; otherwise it builds the event object and URL, sends once, and
 * logs any failure.
 */
#include "spring/KMSRequestOperation.h"

#include "spring/Spring.h"

namespace ulvo {

KMSRequestOperation::KMSRequestOperation(Value request, Spring& spring, bool useOfflineMode)
    : request_(std::move(request)), spring_(&spring), useOfflineMode_(useOfflineMode) {}

void KMSRequestOperation::main() const {
    try {
        if (useOfflineMode_) {
            spring_->send(request_);
            return;
        }
        const Value eventObject = spring_->generateEventObject(request_);
        spring_->sendRequestSynchron(spring_->createRequest({eventObject}));
    } catch (const std::exception& e) {
        spring_->trace("error while sending async request", e.what());
    }
}

}  // namespace ulvo
