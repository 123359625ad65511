// What every tracking adapter does: translate the events it knows into its
// own service's calls, and ignore the rest.
#pragma once

#include <string>

#include "base/Value.h"

namespace ulvo {

class WZTrackingAdapter {
  public:
    virtual ~WZTrackingAdapter() = default;
    // `properties` is a flat dictionary, or absent for events without any.
    virtual void trackEventWithName(const std::string& name, const Value& properties) = 0;
    // The adapter's class name ("WZXitiAdapter", ...), used for removal.
    virtual std::string adapterIdentifier() const = 0;
};

}  // namespace ulvo
