// One queued measurement: buffers the event when it was queued in offline
// mode, else builds its URL and sends it (a failed live event is lost).
#pragma once

#include "base/Value.h"

namespace ulvo {

class Spring;

class KMSRequestOperation {
  public:
    // initWithRequest:spring:om:. The Spring outlives its queued operations.
    KMSRequestOperation(Value request, Spring& spring, bool useOfflineMode);

    // Runs on the request queue; logs any failure and raises nothing.
    void main() const;

    const Value& request() const { return request_; }
    bool useOfflineMode() const { return useOfflineMode_; }

  private:
    Value request_;
    Spring* spring_;
    bool useOfflineMode_;
};

}  // namespace ulvo
