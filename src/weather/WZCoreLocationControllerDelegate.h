// What the location service tells its delegate: position fixes and errors.
#pragma once

#include "base/Error.h"
#include "platform/LocationManager.h"

namespace ulvo {

// A position fix: latitude and longitude in degrees, and what else the
// location service knows of it.
using LocationFix = Location;

class WZCoreLocationControllerDelegate {
  public:
    virtual ~WZCoreLocationControllerDelegate() = default;
    virtual void locationUpdate(const LocationFix& location) = 0;
    virtual void locationError(const Error& error) = 0;
};

}  // namespace ulvo
