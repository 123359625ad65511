// The TV-tracking partner's spots, kept in user defaults: the spot of the
// current visit ("currentSpotForSession") and the lasting one
// ("remanentSpot"). A spot record holds "spot" (the partner's value),
// "date" (when it was received, ISO 8601), "lifetime" (days, default "30")
// and "priority" (default "1").
//
// The partner answers a JSON object whose member "spot" is the spot (any
// JSON value); optional members "lifetime" and "priority" override the
// defaults. An answer without a spot means no spot.
#pragma once

#include <optional>
#include <string_view>

#include "base/Value.h"

namespace ulvo {

class UserDefaults;

class ATTVTracking {
  public:
    static constexpr const char* kLastSessionStartKey = "TVTLastSessionStart";
    static constexpr const char* kCurrentSpotKey = "currentSpotForSession";
    static constexpr const char* kRemanentSpotKey = "remanentSpot";

    // The spot record of a partner answer, received at `now`.
    static std::optional<Value> spotFromAnswer(std::string_view body, Date now);
    // A new visit began: its spot (or none) becomes the current one; it also
    // becomes the lasting one unless a living lasting spot has a higher
    // priority.
    static void startVisit(UserDefaults& defaults, const std::optional<Value>& spot, Date now);
    // The "tvtracking" object for a hit: "direct" (the visit's spot) and
    // "remanent" (the lasting spot while it lives); absent when neither.
    static Value trackingObject(const UserDefaults& defaults, Date now);
    static bool isAlive(const Value& record, Date now);
};

}  // namespace ulvo
