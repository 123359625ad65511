// The ad-tag store: audience tags kept in the user defaults, each with the
// moment it expires. Expired tags leave the store when the current tags are
// read. Main thread only: every operation reads the whole list, changes it
// and writes it back.
#pragma once

#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Platform.h"

namespace ulvo {

class WZAdTagAdapter {
  public:
    static constexpr const char* kItemsKey = "wzAdTagItems";
    static constexpr const char* kTagKey = "wzAdTags";
    static constexpr const char* kExpireDateKey = "wzExpireDate";
    // How long a tag from an audience fetch counts.
    static constexpr double kAudienceTagLifetime = 1800;
    // How long a tag from a trigger event counts when the event names none.
    static constexpr double kEventTagLifetime = 3600;

    WZAdTagAdapter() = delete;

    // Adds {kTagKey: tag, kExpireDateKey: date} unless the tag is stored
    // already (an existing tag keeps its expiry). Flushes the defaults.
    static void addTagItem(const Value& item, Platform& platform);
    // Adds every tag, expiring kAudienceTagLifetime from now.
    static void addTagsFromGlimrAudience(const std::vector<std::string>& tags, Platform& platform);
    // Adds the tags of a trigger event: its "target" is a JSON object with
    // "tags" (a list) and an optional "ttl" in seconds, counted from `date`.
    // Nothing is added when the target is missing, malformed or expired.
    static void addTagsFromGlimrEvent(const Value& event, Date date, Platform& platform);
    // The tags that have not expired, in stored order; drops the expired.
    static std::vector<std::string> getCurrentTags(Platform& platform);
};

}  // namespace ulvo
