// What the location service tells its delegate: position fixes and errors.
#pragma once

#include "base/Error.h"

namespace ulvo {

// A position fix in degrees.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
};

class WZCoreLocationControllerDelegate {
  public:
    virtual ~WZCoreLocationControllerDelegate() = default;
    virtual void locationUpdate(const LocationFix& location) = 0;
    virtual void locationError(const Error& error) = 0;
};

}  // namespace ulvo
