/*
 * Tests that tags from audience fetches and trigger events are stored in the platform defaults
 * with an expiry date, and that reads drop expired entries. The fixture reads the stored list
 * straight from the defaults under kItemsKey, so each test can check both what getCurrentTags
 * returns and what stays persisted. Every add takes its time from tp.clock(), so each test sets
 * the clock before it adds or reads. As the tests show, audience tags live 30 minutes and trigger
 * tags live for their "ttl" in seconds, or one hour without one, counted from the event's own
 * date.
 */
#include "tracking/WZAdTagAdapter.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace ulvo::test {
namespace {

// 2027-01-15 at 10:00 UTC, and minutes after it.
constexpr double kTen = 1'800'000'000.0 + 2 * 3600;
// Converts minutes to seconds on top of kTen, so at(30) is kTen + 1800 and every expiry reads as a
// minute offset.
Date at(double minutesAfterTen) {
    return Date{kTen + minutesAfterTen * 60};
}

class AdTags : public ::testing::Test {
  protected:
    // Reads the persisted items directly, bypassing getCurrentTags, so it shows what a read left
    // behind; "?" stands for an item whose tag is not a string.
    std::vector<std::string> storedTags() {
        std::vector<std::string> tags;
        const Value items = tp.defaults().objectForKey(WZAdTagAdapter::kItemsKey);
        for (std::size_t i = 0; i < items.size(); ++i) {
            tags.push_back(items[i][WZAdTagAdapter::kTagKey].stringOr("?"));
        }
        return tags;
    }
    // Returns the expiry of the first item whose tag matches exactly, or nullopt when no item has
    // that tag.
    std::optional<Date> expiryOf(const std::string& tag) {
        const Value items = tp.defaults().objectForKey(WZAdTagAdapter::kItemsKey);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i][WZAdTagAdapter::kTagKey] == Value(tag)) {
                return items[i][WZAdTagAdapter::kExpireDateKey].asDate();
            }
        }
        return std::nullopt;
    }
    // Wraps a JSON text as the "target" field, which is where addTagsFromGlimrEvent looks for tags
    // and ttl.
    Value triggerEvent(const std::string& target) { return Value::dict({{"target", target}}); }

    LogCapture log;
    TestPlatform tp;
    using Tags = std::vector<std::string>;
};

// A and B added at 0 expire at 30; re-adding them at 20 keeps 30 while C gets 20 + 30 = 50; at 40
// only C is left, and at 50 C goes too because an expiry equal to the current time counts as
// expired.
TEST_F(AdTags, TagTimelineKeepsFirstExpiryAndDropsExpiredOnRead) {
    tp.clock().set(at(0));
    WZAdTagAdapter::addTagsFromGlimrAudience({"A", "B"}, tp.platform());
    EXPECT_EQ(expiryOf("A"), at(30));
    EXPECT_EQ(expiryOf("B"), at(30));

    tp.clock().set(at(20));
    WZAdTagAdapter::addTagsFromGlimrAudience({"A", "B", "C"}, tp.platform());
    EXPECT_EQ(storedTags(), (Tags{"A", "B", "C"}));
    EXPECT_EQ(expiryOf("A"), at(30));  // a repeated fetch does not extend it
    EXPECT_EQ(expiryOf("C"), at(50));
    EXPECT_TRUE(log.contains("already contains tags A"));
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), (Tags{"A", "B", "C"}));

    tp.clock().set(at(40));
    // The read also rewrites the stored list, which the next check on storedTags shows.
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), (Tags{"C"}));
    EXPECT_EQ(storedTags(), (Tags{"C"}));

    tp.clock().set(at(50));  // expiry is exclusive
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), Tags{});
    EXPECT_EQ(storedTags(), Tags{});
}

TEST_F(AdTags, AddsAreFlushedAndOutliveARelaunch) {
    tp.clock().set(at(0));
    // Duplicates within one call collapse to one entry, while "a" and "A" stay separate.
    WZAdTagAdapter::addTagsFromGlimrAudience({"A", "A", "a"}, tp.platform());
    EXPECT_EQ(storedTags(), (Tags{"A", "a"}));  // exact, case-sensitive
    // The tags survive the relaunch with no explicit save, so each add reaches persistent storage.
    tp.relaunch();
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), (Tags{"A", "a"}));
}

TEST_F(AdTags, ItemsWithoutADateCountAsExpired) {
    tp.clock().set(at(0));
    // Writes items by hand, the first without any expiry date, to show how a read treats a
    // malformed entry.
    tp.defaults().setObject(
        Value::list({Value::dict({{"wzAdTags", "old"}}),
                     Value::dict({{"wzAdTags", "new"}, {"wzExpireDate", at(5)}})}),
        WZAdTagAdapter::kItemsKey);
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), (Tags{"new"}));
    EXPECT_EQ(storedTags(), (Tags{"new"}));
}

TEST_F(AdTags, TriggerEventsAddTheirTagsUntilTheirTimeToLive) {
    tp.clock().set(at(0));
    // Dated five minutes before the clock with a ttl of 600 seconds: -5 + 10 gives an expiry at
    // at(5), so the ttl counts from the event date, not from the clock.
    WZAdTagAdapter::addTagsFromGlimrEvent(
        triggerEvent(R"({"tags": ["beach", "pier"], "ttl": 600})"), at(-5), tp.platform());
    EXPECT_EQ(storedTags(), (Tags{"beach", "pier"}));
    EXPECT_EQ(expiryOf("beach"), at(5));
    // Without a ttl the tag lasts one hour from the event date, so at(0) gives at(60).
    WZAdTagAdapter::addTagsFromGlimrEvent(triggerEvent(R"({"tags": ["park"]})"), at(0),
                                          tp.platform());
    EXPECT_EQ(expiryOf("park"), at(60));
}

TEST_F(AdTags, TriggerEventsThatAddNothing) {
    tp.clock().set(at(0));
    const char* targets[] = {
        R"({"tags": ["late"]})",          // one hour from two hours ago: expired
        R"({"tags": []})",                // no tags
        R"({"tags": "beach"})",           // not a list
        R"(["beach"])",                   // not an object
        R"("beach")",                     // a fragment
        R"({"tags": ["x"], "ttl": -1})",  // expired at once
        "{tags:",                         // not JSON
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        // Every target is dated two hours back; "late" with its default hour expired at at(-60),
        // and a ttl of -1 expires before the event date.
        WZAdTagAdapter::addTagsFromGlimrEvent(triggerEvent(target), at(-120), tp.platform());
    }
    // An event with no "target" field adds nothing either.
    WZAdTagAdapter::addTagsFromGlimrEvent(Value::dict({{"kind", "enter"}}), at(0), tp.platform());
    EXPECT_EQ(storedTags(), Tags{});
}

}  // namespace
}  // namespace ulvo::test
