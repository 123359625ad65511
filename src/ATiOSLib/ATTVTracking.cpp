/*
 * Turns a partner answer into a spot record, decides at each visit's start which spot becomes
 * current and which lasting, and builds a hit's tracking object from both. Records pass through
 * user defaults: spotFromAnswer stamps a receipt date, startVisit stores, trackingObject reads
 * both keys back, and isAlive judges a record's lifetime.
 */
#include "ATiOSLib/ATTVTracking.h"

#include <cstdlib>

#include "base/DateFormat.h"
#include "base/Json.h"
#include "platform/UserDefaults.h"

namespace ulvo {

namespace {

std::string textOf(const Value& value, const char* fallback) {
    // Non-empty text is kept as it is, integers become decimal and reals are JSON-encoded; empty
    // text, booleans, null or absence give the fallback.
    if (const std::string* text = value.asString(); text && !text->empty()) return *text;
    if (value.isInteger()) return std::to_string(*value.asInteger());
    if (value.isReal()) return json::encode(value);
    return fallback;
}

long numberOf(const Value& record, const char* key) {
    // A missing key, or text that is not a number, reads as 0.
    return std::strtol(record[key].stringOr("0").c_str(), nullptr, 10);
}

}  // namespace

std::optional<Value> ATTVTracking::spotFromAnswer(std::string_view body, Date now) {
    const auto answer = json::decode(body);
    if (!answer.hasValue() || !answer.value().isDictionary()) return std::nullopt;
    const Value& object = answer.value();
    const Value spot = object["spot"];
    if (spot.isAbsent() || spot.isNull()) return std::nullopt;
    return Value::dict({
        {"spot", spot},
        {"date", formatIso8601(now)},
        {"lifetime", textOf(object["lifetime"], "30")},
        {"priority", textOf(object["priority"], "1")},
    });
}

bool ATTVTracking::isAlive(const Value& record, Date now) {
    const auto received = parseIso8601(record["date"].stringOr(""));
    // A record without a readable date is never alive; this includes an absent remanent record.
    if (!received) return false;
    // For example, a spot received at second 1000 with lifetime "30" lives while now is below 1000
    // + 30 × 86400 = 2593000.
    return received->secondsSince1970 + numberOf(record, "lifetime") * 86400.0 >
           now.secondsSince1970;
}

void ATTVTracking::startVisit(UserDefaults& defaults, const std::optional<Value>& spot, Date now) {
    if (!spot) {
        // Only the current spot goes; the lasting one stays.
        defaults.removeObjectForKey(kCurrentSpotKey);
        defaults.synchronize();
        return;
    }
    defaults.setObject(*spot, kCurrentSpotKey);
    const Value remanent = defaults.objectForKey(kRemanentSpotKey);
    // Equal priority replaces: a living lasting spot of priority 2 survives only a new spot of
    // priority 1 or 0.
    if (!isAlive(remanent, now) || numberOf(*spot, "priority") >= numberOf(remanent, "priority")) {
        defaults.setObject(*spot, kRemanentSpotKey);
    }
    defaults.synchronize();
}

Value ATTVTracking::trackingObject(const UserDefaults& defaults, Date now) {
    Dictionary object;
    if (const Value direct = defaults.objectForKey(kCurrentSpotKey); direct.isDictionary()) {
        object.emplace("direct", direct);
    }
    if (const Value remanent = defaults.objectForKey(kRemanentSpotKey);
        remanent.isDictionary() && isAlive(remanent, now)) {
        object.emplace("remanent", remanent);
    }
    // With neither record, an empty Value comes back.
    if (object.empty()) return {};
    return Value(std::move(object));
}

}  // namespace ulvo
