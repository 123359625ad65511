// The whole application through `ulvo --headless`, with loopback servers
// for the configuration, the news feed, the XITI collector and the Spring
// measurement.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/Json.h"
#include "base/Plist.h"
#include "support/Process.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

class HeadlessAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config.server().Get("/ulvo-ios-conf-stage.json",
                            [this](const httplib::Request&, httplib::Response& response) {
                                const std::lock_guard lock(mutex);
                                response.set_content(document, "application/json");
                            });
        config.start();
        services.server().Get(
            R"(/rss/create\.php)", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(
                    "<rss version=\"2.0\"><channel><item><title>Snø i natt</title>"
                    "<link>http://example.org/sno</link>"
                    "<pubDate>Sat, 12 Dec 2026 08:15:00 +0100</pubDate></item></channel></rss>",
                    "application/rss+xml");
            });
        services.server().Get(R"(/hit\.xitif)", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("", "image/gif");
        });
        services.server().Get(
            R"(/j0=.*)", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
        services.start();
        writeInfoPlist();
    }

    void writeInfoPlist() {
        auto info = BundleInfo::load(BundleInfo::locate());
        ASSERT_TRUE(info.hasValue());
        Dictionary keys = *info->dictionary().asDictionary();
        const std::string port = std::to_string(services.port());
        keys.insert_or_assign("WZConfigurationServerURL", Value(config.url("/")));
        keys.insert_or_assign("WZNewsSiteHost", Value("127.0.0.1:" + port));
        keys.insert_or_assign("WZWeatherSiteHost", Value("localhost:" + port));
        keys.insert_or_assign("ATTagInfoSubDomain", Value("127.0.0"));
        keys.insert_or_assign("ATTagInfoLogDomain", Value(".1:" + port));
        keys.insert_or_assign("SpringMeasurementDomain", Value("localhost:" + port));
        std::ofstream(infoPlist) << plist::encode(Value(keys)).value();
    }

    void serve(std::string json) {
        const std::lock_guard lock(mutex);
        document = std::move(json);
    }

    // Runs the app over the test home with `script` on stdin; one answer
    // per line (the launch state first).
    std::vector<Value> run(const std::string& script) {
        const auto result = test::runProcess(
            test::builtProgram("src/app/ulvo"),
            {"--headless", "--home", home.path().string(), "--info-plist", infoPlist.string()},
            script);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<Value> answers;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            auto decoded = json::decode(line);
            EXPECT_TRUE(decoded.hasValue()) << line;
            if (decoded.hasValue()) answers.push_back(std::move(decoded).value());
        }
        return answers;
    }

    std::size_t countRequests(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& request : services.requests())
            n += request.path.rfind(prefix, 0) == 0;
        return n;
    }

    static std::vector<std::string> names(const Value& events) {
        std::vector<std::string> out;
        for (const auto& event : *events.asArray())
            out.push_back(event["name"].stringOr(""));
        return out;
    }

    // What the configuration handler reads outlives the servers.
    std::mutex mutex;
    std::string document = R"({"default":{}})";
    test::TestServer config;
    test::TestServer services;
    test::TemporaryDirectory home;
    std::filesystem::path infoPlist = home.path() / "Info.plist";
};

TEST_F(HeadlessAppTest, FirstLaunchBuildsAdaptersInOrderAndReportsBecomingActive) {
    const auto answers = run("events\nquit\n");
    ASSERT_EQ(answers.size(), 3u);
    const Value& launched = answers[0];
    EXPECT_EQ(launched["adapters"],
              Value::list({"WZAnswerTrackingAdapter", "WZSpringTrackingAdapter", "WZXitiAdapter"}));
    EXPECT_EQ(launched["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(launched["front"]["url"],
              Value("http://localhost:" + std::to_string(services.port()) + "?app=weatherapp"));
    EXPECT_EQ(launched["glimr"]["collecting"], Value(true));
    EXPECT_EQ(config.requestCount(), 1u);
    const auto events = names(answers[1]["events"]);
    EXPECT_NE(
        std::find(events.begin(), events.end(), "WZTrackingManagerApplicationDidBecomeActive"),
        events.end());
    // The event reached the XITI collector and the Spring measurement.
    EXPECT_GE(countRequests("/hit.xitif"), 1u);
    EXPECT_GE(countRequests("/j0="), 1u);
}

TEST_F(HeadlessAppTest, ADocumentArrivingLaterRemovesXitiAndStopsGlimr) {
    serve(R"({"default":{"XITI":{"active":false},"GLIMR":{"active":false}}})");
    const auto first = run("quit\n");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0]["adapters"],
              Value::list({"WZAnswerTrackingAdapter", "WZSpringTrackingAdapter"}));
    // Whether the document came before the launch read the switch or after,
    // no audience collection runs.
    EXPECT_NE(first[0]["glimr"]["collecting"], Value(true));

    // Next launch within ten minutes: the cached document applies at once,
    // so neither is created at all.
    const auto second = run("quit\n");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0]["adapters"],
              Value::list({"WZAnswerTrackingAdapter", "WZSpringTrackingAdapter"}));
    EXPECT_TRUE(second[0]["glimr"].isNull());
    EXPECT_EQ(config.requestCount(), 1u);
}

TEST_F(HeadlessAppTest, MenuSelectionsSwapTheFrontPage) {
    const auto answers =
        run("tap menu\nselect 2\nselect 1\nselect 1\nselect 0 1\nselect 0\nquit\n");
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[1]["menuOpen"], Value(true));
    EXPECT_EQ(answers[2]["front"]["class"], Value("ArticlesListeTableViewController"));
    EXPECT_EQ(answers[2]["menuOpen"], Value(false));
    EXPECT_EQ(answers[2]["front"]["list"]["rowCount"], Value(1)) << answers[2];
    EXPECT_EQ(answers[3]["front"]["class"], Value("WZWeatherWebViewController"));
    EXPECT_NE(answers[3]["front"]["webURL"].stringOr("").find("/favorites"), std::string::npos);
    // The same page, reloaded.
    EXPECT_EQ(answers[4]["front"]["webURL"], answers[3]["front"]["webURL"]);
    EXPECT_EQ(answers[4]["front"]["class"], answers[3]["front"]["class"]);
    EXPECT_EQ(answers[5]["front"]["class"], Value("WZWeatherWebViewController"));  // section 1
    EXPECT_EQ(answers[6]["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(answers[6]["depth"], Value(1));
}

TEST_F(HeadlessAppTest, LifecycleAndAWebPageHandedOverWhileTheNewsListIsInFront) {
    const std::string page = "http://localhost:" + std::to_string(services.port()) + "/sted/bergen";
    const auto answers = run("background\nforeground\nselect 2\nactivity " + page +
                             "\nactivity http://x/ other-type\nevents\nterminate\n");
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[4]["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(answers[4]["front"]["url"], Value(page));
    EXPECT_EQ(answers[4]["handled"], Value(true));
    EXPECT_EQ(answers[5]["front"]["url"], Value(page));  // another activity changes nothing
    const auto events = names(answers[6]["events"]);
    const std::vector<std::string> lifecycle = {"WZTrackingManagerApplicationDidEnterBackground",
                                                "WZTrackingManagerApplicationDidEnterForeground",
                                                "WZTrackingManagerApplicationDidBecomeActive"};
    auto at = events.begin();
    for (const auto& name : lifecycle) {
        at = std::find(at, events.end(), name);
        EXPECT_NE(at, events.end()) << name;
    }
    EXPECT_EQ(answers[7]["quit"], Value(true));
}

}  // namespace
}  // namespace ulvo
