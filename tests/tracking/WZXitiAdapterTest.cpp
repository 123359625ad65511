/*
 * Tests that a tracking manager with the Xiti adapter attached turns lifecycle, permission and
 * location-authorization events into hits. The tests check each hit's "p" page name and its
 * "clic", "s2", "f1" and "f2" fields. Events outside that set send nothing. The authorization
 * status is saved in the platform defaults, so a status already reported is skipped, even after a
 * relaunch. Every test sends events through track(), which clears the bed's hits, sends one event,
 * waits and returns only what that event produced.
 */
#include "tracking/WZXitiAdapter.h"

#include <gtest/gtest.h>

#include "ATiOSLib/XitiTestBed.h"
#include "platform/Log.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {
namespace {

using test::ReceivedHit;
using test::XitiTestBed;

class WZXitiAdapterTest : public testing::Test {
  protected:
    // Attaches the adapter at construction so every test starts with it in place on the default
    // manager.
    WZXitiAdapterTest() { install(); }

    void install() {
        manager_ = WZTrackingManager::defaultManager(bed_.platform());
        manager_->addAdapter(std::make_shared<WZXitiAdapter>(bed_.platform()));
    }
    std::vector<ReceivedHit> track(const std::string& name, const Value& properties = {}) {
        bed_.clearHits();
        manager_->trackEventWithName(name, properties);
        // Waits for the bed's queue before reading, so hits the event queued are already in the
        // list when it is returned.
        bed_.waitForQueue();
        return bed_.hits();
    }
    // Reads the status the adapter keeps between events and runs; after change(4) below it holds
    // 4.
    std::int64_t storedStatus() {
        return bed_.platform().defaults().integerForKey("WZTrackingLocationAuthorizationStatus");
    }

    XitiTestBed bed_;
    std::shared_ptr<WZTrackingManager> manager_;
};

TEST_F(WZXitiAdapterTest, ApplicationEventsSendPagesWithTheDeviceVariables) {
    // The value stored under this key comes back as "f1" in the activation hit: 4 in, "4" out.
    bed_.platform().defaults().setObject(Value(4), "LetestAuthorisationStatus");
    auto hits = track(kWZTrackingManagerApplicationDidBecomeActive);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "App::Activated");
    EXPECT_EQ(hits[0].get("s2"), "1");
    EXPECT_EQ(hits[0].get("f1"), "4");
    EXPECT_EQ(hits[0].get("f2"), "0");

    // A device state whose predicate answers true turns "f2" from "0" into "1" in the next hit.
    WZXITITrackingManager::instance(bed_.platform())->setDeviceState({{}, [] { return true; }});
    hits = track(kWZTrackingManagerApplicationDidEnterBackground);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "App::Background");
    EXPECT_EQ(hits[0].get("f2"), "1");
}

TEST_F(WZXitiAdapterTest, OtherEventsSendNothing) {
    LogCapture log;
    // None of these events sends a hit, even with a contentType, and none writes a log line
    // mentioning tracking.
    for (const char* name : {kWZTrackingManagerApplicationDidEnterForeground,
                             kWZTrackingManagerApplicationWillTerminate, kArticlesEvent,
                             kWZTrackingManagerOpenFavouritesEvent}) {
        EXPECT_TRUE(track(name, Value::dict({{"contentType", "webpage"}})).empty()) << name;
    }
    EXPECT_FALSE(log.contains("tracking"));
}

TEST_F(WZXitiAdapterTest, PermissionRequestsAreActionClicks) {
    auto hits = track(kWZTrackingManagerRequestPermissionsEvent,
                      Value::dict({{"requestedType", "when in use"}}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("clic"), "A");
    EXPECT_EQ(hits[0].get("s2"), "1");
    EXPECT_EQ(hits[0].get("p"), "Permissions::RequestWhenInUseLocationAuthorization");

    hits = track(kWZTrackingManagerRequestPermissionsEvent,
                 Value::dict({{"requestedType", "location authorization (iOS 7)"}}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Permissions::RequestLocationAuthorization(iOS7)");

    // A requestedType with no known mapping still sends a hit, but with an empty suffix after
    // "Permissions::".
    hits = track(kWZTrackingManagerRequestPermissionsEvent, Value::dict({{"requestedType", "?"}}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Permissions::");
}

TEST_F(WZXitiAdapterTest, EachAuthorisationStatusIsReportedOnceAcrossRuns) {
    const auto change = [&](int status) {
        return track(kWZTrackingManagerLocationDidChangeAuthorizationEvent,
                     Value::dict({{"status", status}}));
    };
    // Worked trace: 4 sends one WhenInUse hit and stores 4. Sending 4 again sends nothing. Sending
    // 0 also sends nothing and leaves 4 stored. Sending 5 then sends an Unknown hit.
    auto hits = change(4);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Authorization::Location::WhenInUse");
    EXPECT_EQ(hits[0].get("clic"), "A");
    EXPECT_EQ(storedStatus(), 4);
    EXPECT_TRUE(change(4).empty());
    EXPECT_TRUE(change(0).empty());
    EXPECT_EQ(storedStatus(), 4);

    hits = change(5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Authorization::Location::Unknown");

    // After the relaunch the adapter is installed again for the new run. The stored 5 survives, so
    // 5 stays silent while 3 reports.
    bed_.relaunch();
    install();
    EXPECT_TRUE(change(5).empty());
    hits = change(3);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Authorization::Location::Authorized/Always");
}

TEST(WZXITITrackingManager, AuthorisationTexts) {
    // Statuses 0 through 5 index this table. Both 0 and 5 read "Unknown".
    const char* const texts[] = {"Unknown",           "Restricted", "Denied",
                                 "Authorized/Always", "WhenInUse",  "Unknown"};
    for (int status = 0; status < 6; ++status) {
        EXPECT_EQ(WZXITITrackingManager::getAuthorizationStringFromNumber(status), texts[status]);
    }
}

}  // namespace
}  // namespace ulvo
