// The whole application through `ulvo --headless`, with loopback servers
// for the configuration, the news feed, the XITI collector and the Spring
// measurement.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/Json.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "support/BinaryPlist.h"
#include "support/Process.h"
#include "support/SourceTree.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

// Shared by every test below: two loopback servers, one for the remote configuration document and
// one for the news feed, the XITI collector and the Spring measurement. It also holds a temporary
// home with an Info.plist that points the app's hosts at those servers, and `run`, which starts
// the built `ulvo` once per call.
class HeadlessAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Routes are registered before `start()`, so the first request the app sends already finds
        // its handler.
        config.server().Get("/ulvo-ios-conf-stage.json",
                            [this](const httplib::Request&, httplib::Response& response) {
                                // The handler runs on the server's thread while `serve` may
                                // replace the document from the test thread, so both take `mutex`.
                                const std::lock_guard lock(mutex);
                                response.set_content(document, "application/json");
                            });
        config.start();
        services.server().Get(
            R"(/rss/create\.php)", [](const httplib::Request&, httplib::Response& response) {
                // A feed with exactly one item: the tests that expect a news list `rowCount` of 1
                // depend on this.
                response.set_content(
                    "<rss version=\"2.0\"><channel><item><title>Snø i natt</title>"
                    "<link>http://example.org/sno</link>"
                    "<pubDate>Sat, 12 Dec 2026 08:15:00 +0100</pubDate></item></channel></rss>",
                    "application/rss+xml");
            });
        // An empty body answers each XITI hit. `countRequests("/hit.xitif")` counts these requests
        // to see that events were sent.
        services.server().Get(R"(/hit\.xitif)", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("", "image/gif");
        });
        // The pattern matches any path that starts with `/j0=`. These are the Spring measurement
        // requests, answered with status 200 and no body.
        services.server().Get(
            R"(/j0=.*)", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
        services.start();
        // Must come after `services.start()`: the plist embeds `services.port()`, which the server
        // only has once started.
        writeInfoPlist();
    }

    // Starts from the bundle's own Info.plist and overrides only the network keys, so every other
    // key the app reads stays as shipped. The result is written into the test home.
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
        // `value()` expects the encoding to succeed; the dictionary holds only plain strings plus
        // the bundle's own keys.
        std::ofstream(infoPlist) << plist::encode(Value(keys)).value();
    }

    // Takes effect for the next request the configuration server answers, so call it before `run`
    // for the launch to see the new document.
    void serve(std::string json) {
        const std::lock_guard lock(mutex);
        document = std::move(json);
    }

    // Runs the app over the test home with `script` on stdin; one answer
    // per line (the launch state first). A failed command makes the exit
    // code 1.
    std::vector<Value> run(const std::string& script, int exitCode = 0) {
        // Each call is a fresh process over the same `home`, so files and caches written by one
        // run are seen by the next.
        const auto result = test::runProcess(
            test::builtProgram("src/app/ulvo"),
            {"--headless", "--home", home.path().string(), "--info-plist", infoPlist.string()},
            script);
        EXPECT_EQ(result.exitCode, exitCode) << result.err;
        std::vector<Value> answers;
        std::istringstream lines(result.out);
        // A line that is not JSON fails the test but is skipped, which shifts the indices of all
        // later answers.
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
        // Expects `events` to be an array; an event without a name contributes "".
        for (const auto& event : *events.asArray())
            out.push_back(event["name"].stringOr(""));
        return out;
    }

    // What the configuration handler reads outlives the servers.
    std::mutex mutex;
    // A document with an empty "default" section switches nothing off, so a launch without `serve`
    // builds all three adapters.
    std::string document = R"({"default":{}})";
    test::TestServer config;
    test::TestServer services;
    test::TemporaryDirectory home;
    // Initialised from `home`, which is declared before it and so already exists.
    std::filesystem::path infoPlist = home.path() / "Info.plist";
};

TEST_F(HeadlessAppTest, FirstLaunchBuildsAdaptersInOrderAndReportsBecomingActive) {
    // Three answers: the launch state, `events` and `quit`.
    const auto answers = run("events\nquit\n");
    ASSERT_EQ(answers.size(), 3u);
    const Value& launched = answers[0];
    EXPECT_EQ(launched["adapters"],
              Value::list({"WZAnswerTrackingAdapter", "WZSpringTrackingAdapter", "WZXitiAdapter"}));
    EXPECT_EQ(launched["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(launched["front"]["url"],
              Value("http://localhost:" + std::to_string(services.port()) + "?app=weatherapp"));
    EXPECT_EQ(launched["glimr"]["collecting"], Value(true));
    // One fetch of the configuration document for one launch.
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
    // Served before the first launch, so that launch fetches this document from the network.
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
    // Still one request after two launches: the second launch read the cached copy and did not
    // fetch again.
    EXPECT_EQ(config.requestCount(), 1u);
}

TEST_F(HeadlessAppTest, MenuSelectionsSwapTheFrontPage) {
    // Seven commands plus the launch state give eight answers: [1] opens the menu, [2] to [6] are
    // the five selections, [7] is `quit`.
    const auto answers =
        run("tap menu\nselect 2\nselect 1\nselect 1\nselect 0 1\nselect 0\nquit\n");
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[1]["menuOpen"], Value(true));
    EXPECT_EQ(answers[2]["front"]["class"], Value("ArticlesListeTableViewController"));
    EXPECT_EQ(answers[2]["menuOpen"], Value(false));
    EXPECT_EQ(answers[2]["front"]["list"]["rowCount"], Value(1)) << answers[2];
    EXPECT_EQ(answers[3]["front"]["class"], Value("WZWeatherWebViewController"));
    // Section 1 shows the favourites web page; its URL contains "/favorites".
    EXPECT_NE(answers[3]["front"]["webURL"].stringOr("").find("/favorites"), std::string::npos);
    // The same page, reloaded.
    EXPECT_EQ(answers[4]["front"]["webURL"], answers[3]["front"]["webURL"]);
    EXPECT_EQ(answers[4]["front"]["class"], answers[3]["front"]["class"]);
    EXPECT_EQ(answers[5]["front"]["class"], Value("WZWeatherWebViewController"));  // section 1
    EXPECT_EQ(answers[6]["front"]["class"], Value("WZMainWeatherViewController"));
    // Selecting 0 returns to the weather page at the root of the navigation stack.
    EXPECT_EQ(answers[6]["depth"], Value(1));
}

TEST_F(HeadlessAppTest, LifecycleAndAWebPageHandedOverWhileTheNewsListIsInFront) {
    const std::string page = "http://localhost:" + std::to_string(services.port()) + "/sted/bergen";
    // Answers: [0] launch, [1] background, [2] foreground, [3] select 2 (news list in front), [4]
    // and [5] the two activities, [6] events, [7] terminate.
    const auto answers = run("background\nforeground\nselect 2\nactivity " + page +
                             "\nactivity http://x/ other-type\nevents\nterminate\n");
    ASSERT_EQ(answers.size(), 8u);
    // The news list was in front, yet the handed-over page brings the weather page back with that
    // URL.
    EXPECT_EQ(answers[4]["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(answers[4]["front"]["url"], Value(page));
    EXPECT_EQ(answers[4]["handled"], Value(true));
    EXPECT_EQ(answers[5]["front"]["url"], Value(page));  // another activity changes nothing
    const auto events = names(answers[6]["events"]);
    const std::vector<std::string> lifecycle = {"WZTrackingManagerApplicationDidEnterBackground",
                                                "WZTrackingManagerApplicationDidEnterForeground",
                                                "WZTrackingManagerApplicationDidBecomeActive"};
    // Each search starts at the previous match, so the three events must appear in this order.
    // Once one is missing, `at` stays at `end` and the later checks fail too.
    auto at = events.begin();
    for (const auto& name : lifecycle) {
        at = std::find(at, events.end(), name);
        EXPECT_NE(at, events.end()) << name;
    }
    EXPECT_EQ(answers[7]["quit"], Value(true));
}

// Returns a null `Value` when the file is missing or undecodable, so a comparison against an
// expected value fails rather than throwing.
Value plistFile(const std::filesystem::path& path) {
    const auto bytes = files::read(path);
    if (!bytes.hasValue()) return {};
    auto decoded = plist::decode(bytes.value());
    return decoded.hasValue() ? std::move(decoded).value() : Value();
}

// A change the answer shows is in its file when the answer comes: killed at
// once after it, the app loses nothing.
TEST_F(HeadlessAppTest, WhatAnAnswerShowsSurvivesAKillRightAfterIt) {
    // `answered` is a fragment of the JSON answer line that `waitForLine` waits for; `kept`
    // inspects the killed run's home.
    struct Case {
        const char* name;
        std::string commands;
        const char* answered;  // the answer to wait for
        // Whether the home holds what the answer showed.
        std::function<bool(const std::filesystem::path& appHome, const Value& answer)> kept;
    };
    const auto defaultsOf = [](const std::filesystem::path& appHome) {
        return plistFile(appHome / "Library/Preferences/no.ulvo.weather.plist");
    };
    const Case cases[] = {
        {"the star", "load Værvarsel - Oslo\ntap star\n", R"("command":"tap")",
         [](const std::filesystem::path& appHome, const Value& answer) {
             // A non-empty favourites list in the answer must equal the list in the file exactly.
             return answer["favorites"].asArray() && !answer["favorites"].asArray()->empty() &&
                    plistFile(appHome / "Documents/favorites.plist") == answer["favorites"];
         }},
        {"the location status", "location status 4\n", R"("command":"location")",
         [&](const std::filesystem::path& appHome, const Value&) {
             return defaultsOf(appHome)["LetestAuthorisationStatus"] == Value(4);
         }},
        {"the news list's update time", "select 2\n", R"("command":"select")",
         [&](const std::filesystem::path& appHome, const Value& answer) {
             return answer["front"]["class"] == Value("ArticlesListeTableViewController") &&
                    defaultsOf(appHome)["LastUpdated"].isDate();
         }},
    };
    for (const Case& c : cases) {
        int lost = 0;
        for (int run = 0; run < 20; ++run) {
            // Each run and each case gets its own home, named from the run number and the case's
            // index (`&c - cases`), so no run starts from another's files.
            const auto runHome = home.path() / (std::string("kill-") + std::to_string(run) + "-" +
                                                std::to_string(&c - cases));
            test::ChildProcess ulvo(
                test::builtProgram("src/app/ulvo"),
                {"--headless", "--home", runHome.string(), "--info-plist", infoPlist.string()},
                test::ChildProcess::Read::Stdout, test::ChildProcess::Input::Pipe);
            ulvo.writeInput(c.commands);
            const auto line = ulvo.waitForLine(c.answered, std::chrono::seconds(20));
            // SIGKILL straight after the answer leaves the app no time to write anything more, so
            // only what was on disk before the answer remains.
            ulvo.stop(SIGKILL);
            // Checked after `stop`, so the child is killed even when no answer came.
            ASSERT_TRUE(line) << c.name << ": no answer";
            const auto answer = json::decode(*line);
            ASSERT_TRUE(answer.hasValue() && answer.value()["ok"] == Value(true)) << *line;
            if (!c.kept(runHome, answer.value())) ++lost;
        }
        EXPECT_EQ(lost, 0) << c.name << ": lost in " << lost << " of 20 runs";
    }
}

// Property lists the reader must not recurse into: refused, moved aside,
// and the app runs with an empty list and fresh settings.
TEST_F(HeadlessAppTest, DeepBinaryFilesAreMovedAsideAtLaunch) {
    const auto favorites = home.path() / "Documents/favorites.plist";
    const auto settings = home.path() / "Library/Preferences/no.ulvo.weather.plist";
    for (const auto& file : {favorites, settings}) {
        std::filesystem::create_directories(file.parent_path());
        // Both files hold a binary plist chain of 100,000 levels, so the launch must refuse them
        // without recursing that deep.
        std::ofstream(file, std::ios::binary) << test::binaryPlistChain(100'000);
    }
    // Three answers: the launch state, `state` and `quit`.
    const auto answers = run("state\nquit\n");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1]["favorites"], Value::list({}));
    for (const auto& file : {favorites, settings}) {
        bool aside = false;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            // A moved-aside file keeps the original name followed by `.corrupt-` and a suffix; any
            // such entry in the folder counts.
            aside |= entry.path().filename().string().rfind(file.filename().string() + ".corrupt-",
                                                            0) == 0;
        }
        EXPECT_TRUE(aside) << file;
        // Settings written since are a fresh, readable file.
        if (std::filesystem::exists(file)) {
            EXPECT_TRUE(plist::decode(files::read(file).value()).hasValue()) << file;
        }
    }
}

}  // namespace
}  // namespace ulvo

namespace ulvo {
namespace {

// The last forecast event's city name in an `events` answer.
std::string lastCityName(const Value& events) {
    std::string city;
    // Later forecast events overwrite earlier ones, so the last one wins; the result is "" if
    // there was none.
    for (const auto& event : *events.asArray()) {
        if (event["name"] == Value("WZTrackingManagerOpenWeatherForecastEvent")) {
            city = event["properties"]["cityName"].stringOr("");
        }
    }
    return city;
}

TEST_F(HeadlessAppTest, TextArgumentsKeepEveryBlankOrComeAsJsonStrings) {
    // The rest of the line as written (two inner blanks, one trailing), a
    // JSON string for leading blanks, and a quoted text that is not JSON.
    const auto answers =
        run("load Værvarsel -  Oslo \nevents\nload \" Bergen \"\ntap star\n"
            "script-alert  Det er  kaldt \nalert 0\nload \"Tromsø\nquit\n",
            1);
    ASSERT_EQ(answers.size(), 9u);
    // answers[2] is the first `events`, covering only the first `load`: two inner blanks and the
    // trailing blank survive.
    EXPECT_EQ(lastCityName(answers[2]["events"]), "Værvarsel -  Oslo ");
    // A text without a dash is the favourite's title whole, blanks included.
    ASSERT_EQ(answers[4]["favorites"].asArray()->size(), 1u) << answers[4];
    EXPECT_EQ(answers[4]["favorites"][0]["title"], Value(" Bergen "));
    EXPECT_EQ(answers[5]["alert"]["message"], Value("Det er  kaldt "));
    // answers[7] is the unterminated quoted load.
    EXPECT_EQ(answers[7]["ok"], Value(false));
    EXPECT_NE(answers[7]["error"].stringOr("").find("JSON string"), std::string::npos);
}

TEST_F(HeadlessAppTest, TheShareSheetPresentedFromTheSideMenuIsSeenAndOperated) {
    const auto answers =
        run("load Værvarsel - Oslo\ntap share\nshare mail\ntap share\nshare cancel\nshare mail\n"
            "quit\n",
            1);
    ASSERT_EQ(answers.size(), 8u);
    // answers[2] is the first `tap share`, answers[3] the `share mail` that closes the sheet.
    const Value& shown = answers[2]["presented"];
    EXPECT_EQ(shown["class"], Value("ShareSheet")) << answers[2];
    ASSERT_NE(shown["items"].asArray(), nullptr);
    EXPECT_EQ(shown["items"][1], Value("(image)"));
    EXPECT_EQ(answers[3]["ok"], Value(true)) << answers[3];
    EXPECT_TRUE(answers[3]["presented"].isNull());
    EXPECT_EQ(answers[4]["presented"]["class"], Value("ShareSheet"));
    EXPECT_EQ(answers[5]["ok"], Value(true));
    EXPECT_TRUE(answers[5]["presented"].isNull());
    // Nothing left to choose in.
    EXPECT_EQ(answers[6]["ok"], Value(false));
    EXPECT_EQ(answers[6]["error"], Value("no share sheet on screen"));
}

TEST_F(HeadlessAppTest, TheDemoTourRunsThrough) {
    // The tour script is read from the source tree, so the test follows any change to that file;
    // it must still yield twelve answers.
    std::ifstream file(test::sourceDirectory() / "resources/demo/tour.txt");
    std::stringstream tour;
    tour << file.rdbuf();
    const auto answers = run(tour.str());
    // The launch, then one answer per command: menu, news list, an article,
    // home again, the favourite, background and foreground.
    ASSERT_EQ(answers.size(), 12u);
    for (const auto& answer : answers)
        EXPECT_NE(answer["ok"], Value(false)) << answer;
    EXPECT_EQ(answers[2]["menuOpen"], Value(true));
    EXPECT_EQ(answers[3]["front"]["list"]["rowCount"], Value(1));
    EXPECT_EQ(answers[4]["front"]["class"], Value("NewsWebViewer"));
    EXPECT_EQ(answers[4]["depth"], Value(2));
    EXPECT_EQ(answers[5]["front"]["class"], Value("WZMainWeatherViewController"));
    EXPECT_EQ(answers[7]["front"]["star"], Value("FavoriteStarACTIVE.png"));
    EXPECT_EQ(answers[7]["favorites"][0]["title"], Value("Oslo"));
    // answers[10] is the tour's `events` command, which follows background and foreground.
    const auto events = names(answers[10]["events"]);
    EXPECT_NE(
        std::find(events.begin(), events.end(), "WZTrackingManagerApplicationDidEnterBackground"),
        events.end());
    EXPECT_EQ(answers[11]["quit"], Value(true));
}

}  // namespace
}  // namespace ulvo
