// A remote document's "default" and version sections arrive together from
// the network; each section's notification must act on the switches as that
// section left them, whatever the main queue's timing. Many launches in one
// process, each against the loopback configuration server with a fresh home.
#include <gtest/gtest.h>

#include <mutex>

#include "app/Versioning.h"
#include "app/WZAppDelegate.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

class ConfigurationUpdateOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.server().Get("/ulvo-ios-conf-stage.json",
                            [this](const httplib::Request&, httplib::Response& response) {
                                const std::lock_guard lock(documentMutex);
                                response.set_content(document, "application/json");
                            });
        server.start();
        // Every host on loopback: nothing the launch sends leaves the machine.
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        overrides = Value::dict({{"WZConfigurationServerURL", server.url("/")},
                                 {"WZNewsSiteHost", host},
                                 {"WZWeatherSiteHost", host},
                                 {"ATTagInfoSubDomain", "127.0.0"},
                                 {"ATTagInfoLogDomain", ".1:" + std::to_string(server.port())},
                                 {"SpringMeasurementDomain", host}});
        test::TestPlatform probe(overrides);
        version = Versioning::versionNumber(probe.platform().bundle());
    }

    struct Outcome {
        bool xitiKept;
        bool collecting;
    };

    // One launch: the document arrives from the network (fresh home), its
    // notifications are handled on the main queue after the launch.
    Outcome launchOnce() {
        test::TestPlatform platform(overrides);
        const auto app = WZAppDelegate::create(platform.platform());
        app->didFinishLaunching();
        app->applicationDidBecomeActive();
        platform.http().waitForAll();
        platform.mainQueue().runUntilIdle();
        bool xiti = false;
        for (const auto& adapter : app->trackingManager()->adapters())
            xiti = xiti || adapter->adapterIdentifier() == "WZXitiAdapter";
        const bool collecting = app->glimr() && app->glimr()->beaconManager()->isCollecting();
        return {xiti, collecting};
    }

    // Before the server: its handler reads the document until it stops.
    std::mutex documentMutex;
    std::string document;
    test::TestServer server;
    Value overrides;
    std::string version;
};

TEST_F(ConfigurationUpdateOrderTest, EachSectionsNotificationSeesTheSwitchesAsThatSectionLeftThem) {
    constexpr int kLaunches = 100;
    // Off in "default", on for this version: the first notification already
    // saw them off; and the mirror image, where the second one does.
    for (const auto& [first, second] : {std::pair{"false", "true"}, std::pair{"true", "false"}}) {
        {
            const std::lock_guard lock(documentMutex);
            document = std::string(R"({"default":{"XITI":{"active":)") + first +
                       R"(},"GLIMR":{"active":)" + first + R"(}},")" + version +
                       R"(":{"XITI":{"active":)" + second + R"(},"GLIMR":{"active":)" + second +
                       "}}}";
        }
        int mismatches = 0;
        for (int launch = 0; launch < kLaunches; ++launch) {
            const Outcome outcome = launchOnce();
            mismatches += outcome.xitiKept || outcome.collecting;
        }
        EXPECT_EQ(mismatches, 0) << document;
    }
}

}  // namespace
}  // namespace ulvo
