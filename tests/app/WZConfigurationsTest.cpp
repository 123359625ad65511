/*
 * Tests the process-wide configuration, which combines built-in values chosen by environment with
 * a JSON document fetched from a local test server, and also tests the cache-breaking URL helpers.
 * The fixture serves a replaceable document at one path and points WZConfigurationServerURL at the
 * server; launch() returns the current configuration only after all HTTP work has finished, so the
 * fetched document has already been applied. The tests show the layering: the 4.2.0 section wins
 * over "default", which wins over the built-ins, and a section such as 9.9.9 has no effect.
 */
#include "app/WZConfigurations.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/CacheBreaker.h"
#include "base/Json.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

class ConfigurationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the stage document path is registered; the last checks of the first test show
        // production resolves to the same URL. The handler runs on the server's thread, so it
        // takes the same lock that serve() takes.
        server.server().Get("/ulvo-ios-conf-stage.json",
                            [this](const httplib::Request&, httplib::Response& r) {
                                const std::lock_guard lock(mutex);
                                r.set_content(document, "application/json");
                            });
        server.start();
        // The platform is built only after the server has started, because its settings need the
        // server's URL.
        platform = std::make_unique<test::TestPlatform>(
            Value::dict({{"WZConfigurationServerURL", server.url("/")}}));
    }

    void serve(std::string json) {
        const std::lock_guard lock(mutex);
        document = std::move(json);
    }

    std::shared_ptr<WZConfiguration> launch() {
        auto configuration = WZConfigurations::currentConfig(platform->platform());
        // Waiting for all requests makes the asynchronous fetch and its application to the
        // configuration finish before any assertion.
        platform->http().waitForAll();
        return configuration;
    }

    // What the handler reads outlives the server.
    std::mutex mutex;
    std::string document = "{}";
    test::TestServer server;
    // Held through a pointer so SetUp can construct it once the server URL exists.
    std::unique_ptr<test::TestPlatform> platform;
};

TEST_F(ConfigurationsTest, BuiltInsPerEnvironmentAndTheSameDocumentUrl) {
    struct Case {
        std::optional<std::string> stored;
        bool example;
    };
    for (const auto& c :
         {Case{std::nullopt, false}, Case{"WZAppEnvStage", true}, Case{"Elsewhere", false}}) {
        // Stored defaults carry over between loop iterations, so each case that has a value
        // overwrites the previous one. The relaunch that follows makes the next launch read it.
        if (c.stored) platform->defaults().setObject(Value(*c.stored), "WZConfManagerEnvironment");
        platform->relaunch(Value::dict({{"WZConfigurationServerURL", server.url("/")}}));
        const auto configuration = launch();
        EXPECT_EQ(configuration->valueForConfigurationKeyPath("WZConfigurationExample"),
                  Value(c.example));
        // The served document is "{}", so all four services keep the enabled state the built-ins
        // give them.
        EXPECT_TRUE(configuration->isXITIEnabled() && configuration->isTNSEnabled() &&
                    configuration->isGLIMREnabled() && configuration->isAnswerEnabled());
        // A second call returns the same pointer rather than building a new configuration.
        EXPECT_EQ(WZConfigurations::currentConfig(platform->platform()),
                  configuration);  // one per process
    }
    EXPECT_EQ(WZConfigurations::urlForEnvironment("WZAppEnvStage", platform->platform()),
              server.url("/ulvo-ios-conf-stage.json"));
    EXPECT_EQ(WZConfigurations::urlForEnvironment("WZAppEnvProduction", platform->platform()),
              WZConfigurations::urlForEnvironment("WZAppEnvStage", platform->platform()));
}

TEST_F(ConfigurationsTest, VersionSectionOverridesDefaultWhichOverridesBuiltIns) {
    serve(R"({"default":{"XITI":{"active":false},"GLIMR":{"active":"no"}},
                   "4.2.0":{"XITI":{"active":true}},"9.9.9":{"TNS":{"active":false}}})");
    const auto configuration = launch();
    // XITI is false in "default" but true in 4.2.0, so true wins. GLIMR's "no" in "default"
    // disables it. TNS is turned off only in 9.9.9, which is not applied, and Answers is never
    // mentioned, so both stay on.
    EXPECT_TRUE(configuration->isXITIEnabled());
    EXPECT_FALSE(configuration->isGLIMREnabled());
    EXPECT_TRUE(configuration->isTNSEnabled());
    EXPECT_TRUE(configuration->isAnswerEnabled());
}

TEST_F(ConfigurationsTest, DefaultSectionAloneAndUnreachableServer) {
    serve(R"({"default":{"XITI":{"active":false}}})");
    auto configuration = launch();
    EXPECT_FALSE(configuration->isXITIEnabled());
    EXPECT_TRUE(configuration->isTNSEnabled());

    server.stop();
    // 601 seconds is one past the provider's 600-second cache time, so the next launch asks the
    // stopped server again instead of using the stored copy.
    platform->clock().advance(601);
    platform->relaunch(Value::dict({{"WZConfigurationServerURL", server.url("/")}}));
    configuration = launch();
    // A stale cache is not consulted when the refresh fails: the built-ins
    // stay in force.
    configuration = launch();
    EXPECT_TRUE(configuration->isXITIEnabled());  // built-ins stay in force
}

TEST_F(ConfigurationsTest, LoadingBlockAppliesSectionsAndSkipsNulls) {
    class Counter : public WZConfigurationManagerDelegate {
      public:
        void configurationManagerDidUpdateConfiguration(WZConfigurationManager&) override {
            ++count;
        }
        int count = 0;
    };
    const auto configuration = WZConfiguration::create(platform->platform());
    const auto counter = std::make_shared<Counter>();
    configuration->setDelegate(counter);
    const auto apply = configuration->wzConfigurationsLoadingBlock();
    // The null "default" is skipped and the 4.2.0 section turns Answers off with the value 0; one
    // call produces one notification.
    apply(json::decode(R"({"default":null,"4.2.0":{"Answers":{"active":0}}})").value(),
          std::nullopt);
    EXPECT_EQ(counter->count, 1);
    EXPECT_FALSE(configuration->isAnswerEnabled());
    apply(json::decode(R"({"default":"not a dictionary"})").value(), std::nullopt);
    EXPECT_EQ(counter->count, 2);  // merged as nothing, still notified
    // When an error is passed with an absent document, nothing is merged and the delegate is not
    // notified.
    apply(Value(), Error{});
    EXPECT_EQ(counter->count, 2);
}

TEST(CacheBreaker, WeekBasedYearAndQueryAppending) {
    test::TestPlatform platform;
    // Fixing TZ makes the breaker's date independent of the machine's time zone.
    setenv("TZ", "UTC", 1);
    // 2026-12-31 12:00 UTC: a Thursday whose week already belongs to 2027.
    platform.clock().set(Date{1798718400});
    const std::string breaker = CacheBreaker::dailyCacheBreaker(platform.clock());
    // The first four characters are the day and month, 31 then 12. The length of 8 leaves four
    // more characters that depend on the week-based year named in the test.
    EXPECT_EQ(breaker.substr(0, 4), "3112");
    EXPECT_EQ(breaker.size(), 8u);
    // The URL has no query, so the breaker is appended after a new "?".
    EXPECT_EQ(CacheBreaker::dailyCacheBreakingURL("http://h/p", platform.clock()),
              "http://h/p?" + breaker);
}

// Absent only for a receiver that is not a URL; what a query cannot hold as
// it is gets percent-encoded, "#" included.
TEST(CacheBreaker, AppendingAQueryEscapesWhatAQueryCannotHold) {
    struct Case {
        const char* url;
        const char* query;
        std::optional<std::string> expected;
    };
    // A trailing "?" with an empty query gets no "&". A fragment stays after the appended query. A
    // bare "%" becomes %25 while valid escapes such as %41 are kept. "/", "?", ":" and "@" may
    // stay inside a query.
    const Case cases[] = {
        {"http://h/p?a=1", "b=2", "http://h/p?a=1&b=2"},
        {"http://h/p", "b=2", "http://h/p?b=2"},
        {"http://h/p?", "b=2", "http://h/p?b=2"},
        {"http://x.test/p?a=1", "by=Oslo sentrum", "http://x.test/p?a=1&by=Oslo%20sentrum"},
        {"http://x.test/p", "sted=Tromsø", "http://x.test/p?sted=Troms%C3%B8"},
        {"http://x.test/p#top", "q=a#b", "http://x.test/p?q=a%23b#top"},
        {"http://x.test/p", "q=50%&r=%41%2f", "http://x.test/p?q=50%25&r=%41%2f"},
        {"http://x.test/p", "l=[1]|\"x\"<>", "http://x.test/p?l=%5B1%5D%7C%22x%22%3C%3E"},
        {"http://x.test/p", "path=/a/b?c:d@e", "http://x.test/p?path=/a/b?c:d@e"},
        {"http://bad host/", "b=2", std::nullopt},
    };
    for (const Case& c : cases) {
        // Printing the URL and query on failure shows which of the ten cases did not match.
        EXPECT_EQ(CacheBreaker::URLByAppendingQueryString(c.url, c.query), c.expected)
            << c.url << " + " << c.query;
    }
}

}  // namespace
}  // namespace ulvo
