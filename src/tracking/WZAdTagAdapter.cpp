/*
 * Keeps a list of tag/expiry dictionaries under one user-defaults key. The add paths compute an
 * expiry: now plus 1800 s for audience tags, or the event date plus its ttl (3600 s by default)
 * for trigger events. They pass each item to addTagItem, which appends it only if no stored item
 * has the same string tag, then flushes. getCurrentTags returns the tags that have not expired and
 * rewrites the list only when some were dropped.
 */
#include "tracking/WZAdTagAdapter.h"

#include "base/Json.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

Array storedItems(UserDefaults& defaults) {
    const Value stored = defaults.objectForKey(WZAdTagAdapter::kItemsKey);
    const Array* items = stored.asArray();
    // A missing or non-array stored value counts as an empty list.
    return items ? *items : Array{};
}

Value makeItem(const std::string& tag, Date expiry) {
    return Value::dict({{WZAdTagAdapter::kTagKey, tag}, {WZAdTagAdapter::kExpireDateKey, expiry}});
}

bool expiresAfter(const Value& item, Date now) {
    const auto expiry = item[WZAdTagAdapter::kExpireDateKey].asDate();
    // Items with no date, or expiring exactly now, count as expired.
    return expiry && expiry->secondsSince1970 > now.secondsSince1970;
}

}  // namespace

void WZAdTagAdapter::addTagItem(const Value& item, Platform& platform) {
    UserDefaults& defaults = platform.defaults();
    Array items = storedItems(defaults);
    const Value tag = item[kTagKey];
    bool found = false;
    for (const Value& stored : items) {
        const Value storedTag = stored[kTagKey];
        // Only string tags are compared. The loop runs to the end, so each stored duplicate logs
        // once.
        if (storedTag.isString() && storedTag == tag) {
            Log::format("already contains tags {}", *tag.asString());
            found = true;
        }
    }
    if (!found) {
        Log::format("add item {}", item.description());
        items.push_back(item);
    }
    // The list is written back and flushed even when nothing was appended.
    defaults.setObject(Value(std::move(items)), kItemsKey);
    defaults.synchronize();
}

void WZAdTagAdapter::addTagsFromGlimrAudience(const std::vector<std::string>& tags,
                                              Platform& platform) {
    // All tags of one fetch share a single expiry. For example, a clock reading 1000 gives 2800
    // for each tag.
    const Date expiry{platform.clock().now().secondsSince1970 + kAudienceTagLifetime};
    for (const std::string& tag : tags)
        addTagItem(makeItem(tag, expiry), platform);
}

void WZAdTagAdapter::addTagsFromGlimrEvent(const Value& event, Date date, Platform& platform) {
    const std::string* target = event["target"].asString();
    if (!target) return;
    const auto parsed = json::decode(*target);
    // Only an object can name tags; any other top-level value is refused.
    if (!parsed.hasValue() || !parsed.value().isDictionary()) return;
    const Value tags = parsed.value()["tags"];
    if (!tags.isArray() || tags.size() == 0) return;
    const Value ttl = parsed.value()["ttl"];
    // Any number is taken as the ttl. Date 5000 with ttl 60 expires at 5060; with no ttl it
    // expires at 8600.
    const double lifetime = ttl.isNumber() ? *ttl.asReal() : kEventTagLifetime;
    const Date expiry{date.secondsSince1970 + lifetime};
    // Continuing the example, a ttl of 60 stores nothing once the clock reads 5060 or later.
    if (expiry.secondsSince1970 <= platform.clock().now().secondsSince1970) return;
    for (const Value& tag : *tags.asArray()) {
        // Non-string entries in the tags list are skipped silently.
        if (const std::string* text = tag.asString()) addTagItem(makeItem(*text, expiry), platform);
    }
}

std::vector<std::string> WZAdTagAdapter::getCurrentTags(Platform& platform) {
    UserDefaults& defaults = platform.defaults();
    const Array items = storedItems(defaults);
    const Date now = platform.clock().now();
    std::vector<std::string> current;
    Array kept;
    for (const Value& item : items) {
        if (!expiresAfter(item, now)) continue;
        if (const std::string* tag = item[kTagKey].asString()) current.push_back(*tag);
        kept.push_back(item);
    }
    // Written only when something expired, and not synchronized here, unlike addTagItem.
    if (kept.size() != items.size()) defaults.setObject(Value(std::move(kept)), kItemsKey);
    return current;
}

}  // namespace ulvo
