/*
 * Tests WZSpringTrackingAdapter against a local HTTP server that answers every GET with 200. Each
 * lifecycle event sends one Spring request whose path holds its action, and other events send
 * nothing. The tests also check the extended user agent, which is registered as a default, and the
 * fallback user agent when no source is given. infoOverrides points SpringMeasurementDomain at the
 * server. track clears the recorded requests, delivers one event, and waits for Spring's
 * operations to finish, so every request it caused has arrived before the paths are read. The last
 * test checks that an adapter kept through the platform's tracking manager does not keep the
 * platform alive.
 */
#include "tracking/WZSpringTrackingAdapter.h"

#include <gtest/gtest.h>

#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {
namespace {

// What the injected source returns as the web view's user agent.
constexpr const char* kWebViewUserAgent = "Mozilla/5.0 (TestWebView)";

class WZSpringTrackingAdapterTest : public ::testing::Test {
  protected:
    WZSpringTrackingAdapterTest() {
        server_.server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
        });
        server_.start();
    }

    // Adds extra bundle info entries; insert_or_assign makes the measurement domain win over the
    // same key in more, and more has to hold a dictionary because asDictionary is dereferenced.
    Value infoOverrides(const Value& more = Value::dict({})) const {
        Dictionary overrides = *more.asDictionary();
        overrides.insert_or_assign("SpringMeasurementDomain",
                                   Value("localhost:" + std::to_string(server_.port())));
        return Value(std::move(overrides));
    }

    std::shared_ptr<WZSpringTrackingAdapter> makeAdapter(test::TestPlatform& platform) {
        return std::make_shared<WZSpringTrackingAdapter>(
            [] { return std::string(kWebViewUserAgent); }, platform.platform());
    }

    // Delivers one event and returns the paths it caused.
    std::vector<std::string> track(WZSpringTrackingAdapter& adapter, const std::string& event,
                                   const Value& properties = {}) {
        // Clearing first means the returned paths come from this event alone, and waiting lets the
        // send finish before the requests are read.
        server_.clearRequests();
        adapter.trackEventWithName(event, properties);
        adapter.spring()->waitUntilAllOperationsAreFinished();
        std::vector<std::string> paths;
        for (const auto& request : server_.requests())
            paths.push_back(request.target);
        return paths;
    }

    test::TestServer server_;
};

TEST_F(WZSpringTrackingAdapterTest, CommitsTheActionOfEachLifecycleEvent) {
    test::TestPlatform platform(infoOverrides());
    const auto adapter = makeAdapter(platform);
    // Runs the main queue before the checks, so any work the adapter queued when it was built has
    // run.
    platform.mainQueue().runUntilIdle();
    EXPECT_EQ(adapter->spring()->site(), "wz");
    EXPECT_EQ(adapter->spring()->application(), "korvik/ulvo");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {kWZTrackingManagerApplicationDidBecomeActive, "spring.STARTED"},
        {kWZTrackingManagerApplicationDidEnterForeground, "spring.FOREGROUND"},
        {kWZTrackingManagerApplicationDidEnterBackground, "spring.BACKGROUND"},
        {kWZTrackingManagerApplicationWillTerminate, "spring.CLOSED"},
    };
    for (const auto& [event, action] : cases) {
        const auto paths = track(*adapter, event);
        ASSERT_EQ(paths.size(), 1u) << event;
        // The path starts with the action and the application name, whose slash is sent
        // URL-encoded as %2F.
        EXPECT_TRUE(paths[0].starts_with("/j0=,,,;+,ac=" + action + "+app=korvik%2Fulvo+"))
            << paths[0];
    }
    // Spring sends the web view's own user agent, not the extended one.
    EXPECT_EQ(server_.requests().at(0).header("User-Agent"), kWebViewUserAgent);
}

TEST_F(WZSpringTrackingAdapterTest, IgnoresEveryOtherEventAndItsProperties) {
    test::TestPlatform platform(infoOverrides());
    const auto adapter = makeAdapter(platform);
    platform.mainQueue().runUntilIdle();
    EXPECT_TRUE(
        track(*adapter, kArticlesEvent, Value::dict({{"contentType", "Native list of articles"}}))
            .empty());
    EXPECT_TRUE(track(*adapter, kWZTrackingManagerButtonPressedEvent,
                      Value::dict({{"name", "Menu Button - Open Menu"}}))
                    .empty());
    EXPECT_TRUE(track(*adapter, kWZTrackingManagerOpenFavouritesEvent).empty());
    // A lifecycle event still sends exactly one request; its properties are ignored.
    EXPECT_EQ(track(*adapter, kWZTrackingManagerApplicationDidBecomeActive,
                    Value::dict({{"ignored", "yes"}}))
                  .size(),
              1u);
    EXPECT_EQ(adapter->adapterIdentifier(), "WZSpringTrackingAdapter");
}

TEST_F(WZSpringTrackingAdapterTest, RegistersTheExtendedUserAgentAsADefault) {
    test::TestPlatform platform(infoOverrides());
    makeAdapter(platform)->configureUserAgent();
    EXPECT_EQ(platform.defaults().objectForKey("UserAgent"),
              Value("Mozilla/5.0 (TestWebView) wz_app_ulvo WZ/Ulvo/420 WZ-App"));
    // The value is registered as a default, not stored, so storedValues does not hold it.
    EXPECT_FALSE(platform.defaults().storedValues().contains("UserAgent"));
    // A value stored under the key still wins.
    platform.defaults().setObject(Value("Stored/1.0"), "UserAgent");
    // A value stored under the same key takes precedence over the registered default.
    makeAdapter(platform)->configureUserAgent();
    EXPECT_EQ(platform.defaults().objectForKey("UserAgent"), Value("Stored/1.0"));
}

TEST_F(WZSpringTrackingAdapterTest, AnEmptyBuildVersionLeavesTheMarksTogether) {
    test::TestPlatform platform(infoOverrides(Value::dict({{"CFBundleVersion", ""}})));
    makeAdapter(platform)->configureUserAgent();
    EXPECT_EQ(platform.defaults().objectForKey("UserAgent"),
              Value("Mozilla/5.0 (TestWebView) wz_app_ulvo WZ/Ulvo/ WZ-App"));
}

TEST_F(WZSpringTrackingAdapterTest, WithoutAnInjectedSourceTheUserAgentIsDesktopWebKit) {
    test::TestPlatform platform(infoOverrides());
    // A null source makes both the adapter and its Spring use the desktop WebKit agent.
    const WZSpringTrackingAdapter adapter(nullptr, platform.platform());
    EXPECT_EQ(adapter.userAgent(), SpringEnvironment::kDesktopWebKitUserAgent);
    EXPECT_EQ(adapter.spring()->userAgent(), SpringEnvironment::kDesktopWebKitUserAgent);
}

// The measurement, kept through the tracking manager the platform keeps,
// holds the services it uses and not the platform: both go with the
// platform's last owner, nothing to break by hand.
TEST_F(WZSpringTrackingAdapterTest, APlatformKeepingTheMeasurementGoesWithItsLastOwner) {
    // Builds a Platform by hand, with its own home, clock, queue and HTTP client, so that this
    // test's pointer is its only outside owner.
    test::TemporaryDirectory home;
    auto info = BundleInfo::load(BundleInfo::locate());
    ASSERT_TRUE(info.hasValue());
    auto clock = std::make_shared<FakeClock>();
    auto platform = std::make_shared<Platform>(
        AppHome(home.path()), std::make_shared<const BundleInfo>(std::move(info).value()), clock,
        std::make_shared<HeadlessMainQueue>(clock), std::make_shared<CurlHttpClient>());
    auto adapter = std::make_shared<WZSpringTrackingAdapter>(nullptr, *platform);
    // Weak references, so the test can see both objects go without keeping them alive.
    const std::weak_ptr<Spring> spring = adapter->spring();
    // The adapter now lives only in the platform's default tracking manager.
    WZTrackingManager::defaultManager(*platform)->addAdapter(std::move(adapter));
    const std::weak_ptr<Platform> weak = platform;
    platform.reset();
    // Both expire once the last pointer is reset, so the adapter's Spring does not keep the
    // platform alive.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(spring.expired());
}

}  // namespace
}  // namespace ulvo
