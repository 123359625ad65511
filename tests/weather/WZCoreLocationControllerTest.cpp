/*
 * Tests WZCoreLocationController against a headless location manager. It covers how
 * requestLocation asks for permission given the status, whether location services are on and what
 * the system supports, which tracking events it sends, and that a single fix reaches the delegate
 * before updates stop. It also checks how errors are logged and forwarded. EventLog flattens each
 * event into its name plus the properties' description, so expectations are plain strings.
 * HomePageStandIn collects fixes and errors. start() builds a fresh manager and controller, so the
 * relaunch test re-adds the adapter and calls it again.
 */
#include "weather/WZCoreLocationController.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/headless/HeadlessLocationManager.h"
#include "support/TestPlatform.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {
namespace {

class EventLog : public WZTrackingAdapter {
  public:
    void trackEventWithName(const std::string& name, const Value& properties) override {
        // Absent properties print as "-", so events without properties still compare as strings.
        events.push_back(name + " " + (properties.isAbsent() ? "-" : properties.description()));
    }
    std::string adapterIdentifier() const override { return "EventLog"; }
    std::vector<std::string> events;
};

class HomePageStandIn : public WZCoreLocationControllerDelegate {
  public:
    void locationUpdate(const Location& location) override { fixes.push_back(location); }
    void locationError(const Error& error) override { errors.push_back(error); }
    std::vector<Location> fixes;
    std::vector<Error> errors;
};

class LocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WZTrackingManager::defaultManager(platform.platform())->addAdapter(events);
        start();
    }
    void start(AuthorizationStatus status = AuthorizationStatus::NotDetermined) {
        manager = std::make_shared<HeadlessLocationManager>(platform.mainQueue(), status);
        controller = WZCoreLocationController::create(manager, platform.platform());
        controller->setDelegate(home);
    }
    // Must match description() exactly: braces, a four-space indent, a quoted string and trailing
    // semicolons.
    static std::string permissionEvent(const char* type) {
        return std::string("WZTrackingManagerRequestPermissionsEvent {\n    requestedType = \"") +
               type + "\";\n}";
    }
    // Status is an integer, so unlike the permission string it is written without quotes.
    static std::string statusEvent(int status) {
        return "WZTrackingManagerLocationDidChangeAuthorizationEvent {\n    status = " +
               std::to_string(status) + ";\n}";
    }

    test::TestPlatform platform;
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::shared_ptr<HomePageStandIn> home = std::make_shared<HomePageStandIn>();
    std::shared_ptr<HeadlessLocationManager> manager;
    std::shared_ptr<WZCoreLocationController> controller;
};

TEST_F(LocationTest, FirstLaunchAsksWhenInUseAndGrantDeliversOneFix) {
    // A new controller sets the manager's desired accuracy to 1000.
    EXPECT_EQ(manager->desiredAccuracy(), 1000);
    controller->requestLocation();
    EXPECT_EQ(manager->whenInUseRequestCount(), 1);
    EXPECT_EQ(events->events, std::vector<std::string>{permissionEvent("when in use")});
    platform.mainQueue().runUntilIdle();  // initial report of status 0: same as stored
    EXPECT_EQ(events->events.size(), 1u);

    // Granting when-in-use starts updates, tracks status 4 and records 4 as the latest status.
    manager->changeAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_TRUE(manager->isUpdatingLocation());
    EXPECT_EQ(events->events.back(), statusEvent(4));
    EXPECT_EQ(controller->latestAuthorisationStatus(), 4);

    // The first fix is delivered and stops updates. The second deliverFix returns false, so the
    // delegate holds exactly one fix.
    EXPECT_TRUE(manager->deliverFix({59.91, 10.75, 65, {}}));
    EXPECT_FALSE(manager->isUpdatingLocation());
    EXPECT_FALSE(manager->deliverFix({60, 11, 65, {}}));
    ASSERT_EQ(home->fixes.size(), 1u);
    EXPECT_EQ(home->fixes[0].latitude, 59.91);
}

TEST_F(LocationTest, RestrictedDeniedOffAndOlderSystems) {
    // Restricted still asks for when-in-use once but sends no permission event. The clear drops
    // the status event the change produced.
    manager->changeAuthorizationStatus(AuthorizationStatus::Restricted);
    events->events.clear();
    controller->requestLocation();
    EXPECT_EQ(manager->whenInUseRequestCount(), 1);  // asked, but no event
    EXPECT_TRUE(events->events.empty());

    manager->changeAuthorizationStatus(AuthorizationStatus::Denied);
    events->events.clear();
    controller->requestLocation();
    // Denied asks nothing more, so the count stays at one.
    EXPECT_EQ(manager->whenInUseRequestCount(), 1);
    // With services off, even an undetermined status sends no permission event.
    manager->setServicesEnabled(false);
    manager->changeAuthorizationStatus(AuthorizationStatus::NotDetermined);
    events->events.clear();
    controller->requestLocation();
    EXPECT_TRUE(events->events.empty());

    manager->setServicesEnabled(true);
    // Without when-in-use support the controller falls back to significant-change monitoring and
    // sends the iOS 7 permission event.
    manager->setSupportsWhenInUseAuthorization(false);
    controller->requestLocation();
    EXPECT_TRUE(manager->isMonitoringSignificantChanges());
    EXPECT_EQ(events->events,
              std::vector<std::string>{permissionEvent("location authorization (iOS 7)")});
}

TEST_F(LocationTest, RepeatedStatusStartsUpdatesEachTimeButTracksOnce) {
    // Stopping between two AuthorizedAlways reports shows each report restarts updates. Only
    // changes are tracked: 3, then 4.
    manager->changeAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
    manager->stopUpdatingLocation();
    manager->changeAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
    EXPECT_TRUE(manager->isUpdatingLocation());
    manager->changeAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_EQ(events->events, (std::vector<std::string>{statusEvent(3), statusEvent(4)}));
    EXPECT_EQ(controller->latestAuthorisationStatus(), 4);

    // After a restart the same status is reported again: no event.
    events->events.clear();
    platform.relaunch();
    WZTrackingManager::defaultManager(platform.platform())->addAdapter(events);
    start(AuthorizationStatus::AuthorizedWhenInUse);
    platform.mainQueue().runUntilIdle();
    EXPECT_TRUE(manager->isUpdatingLocation());
    EXPECT_TRUE(events->events.empty());
}

TEST_F(LocationTest, ErrorsGoToTheDelegateAndAreLogged) {
    // Location-unknown is logged and monitoring continues. Denied is logged and stops
    // significant-change monitoring. Code 7 logs "Unknown error", and another domain logs nothing.
    // All four errors still reach the delegate.
    manager->startMonitoringSignificantLocationChanges();
    LogCapture log;
    manager->fail({locationerror::kDomain, locationerror::kLocationUnknown, ""});
    EXPECT_TRUE(log.contains("Unknown location"));
    EXPECT_TRUE(manager->isMonitoringSignificantChanges());
    manager->fail({locationerror::kDomain, locationerror::kDenied, ""});
    EXPECT_TRUE(log.contains("User has denied access to the current location"));
    EXPECT_FALSE(manager->isMonitoringSignificantChanges());
    manager->fail({locationerror::kDomain, 7, ""});
    EXPECT_TRUE(log.contains("Unknown error"));
    log.clear();
    manager->fail({"NSURLErrorDomain", -1009, ""});
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(home->errors.size(), 4u);
}

}  // namespace
}  // namespace ulvo
