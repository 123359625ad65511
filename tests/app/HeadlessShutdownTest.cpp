// Ending `ulvo --headless` while its servers stall, the answers it gives
// only once its work has settled, and a bundle without the XITI collector's
// keys. Each server (configuration, news feed, XITI collector, Spring
// collector) is its own loopback server, so each can stall alone.
#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "base/Json.h"
#include "base/Plist.h"
#include "support/Process.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

enum class Role { Config, Feed, Xiti, Spring };

const char* roleName(Role role) {
    switch (role) {
        case Role::Config:
            return "configuration";
        case Role::Feed:
            return "feed";
        case Role::Xiti:
            return "XITI";
        case Role::Spring:
            return "Spring";
    }
    return "";
}

class HeadlessShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const Role role : {Role::Config, Role::Feed, Role::Xiti, Role::Spring}) {
            auto& server = servers[role];
            server = std::make_unique<test::TestServer>();
            server->server().Get(".*", [this, role](const httplib::Request&, httplib::Response& r) {
                hold(role);
                switch (role) {
                    case Role::Config:
                        r.set_content(R"({"default":{}})", "application/json");
                        break;
                    case Role::Feed:
                        r.set_content(
                            "<rss version=\"2.0\"><channel><item><title>Snø</title>"
                            "<link>http://example.org/sno</link></item></channel></rss>",
                            "application/rss+xml");
                        break;
                    case Role::Xiti:
                        r.set_content("GIF89a", "image/gif");
                        break;
                    case Role::Spring:
                        r.status = 200;
                        break;
                }
            });
            server->start();
        }
    }
    void TearDown() override {
        {
            const std::lock_guard lock(mutex);
            stalled.reset();
        }
        released.notify_all();
    }

    // A stalled server holds each request until the test ends (at most 30 s).
    void hold(Role role) {
        std::unique_lock lock(mutex);
        if (stalled == role) {
            released.wait_for(lock, std::chrono::seconds(30), [&] { return stalled != role; });
        }
    }
    void stall(Role role) {
        const std::lock_guard lock(mutex);
        stalled = role;
    }

    Dictionary infoKeys() const {
        auto info = BundleInfo::load(BundleInfo::locate());
        EXPECT_TRUE(info.hasValue());
        Dictionary keys = *info->dictionary().asDictionary();
        const auto port = [this](Role role) { return std::to_string(servers.at(role)->port()); };
        keys.insert_or_assign("WZConfigurationServerURL",
                              Value(servers.at(Role::Config)->url("/")));
        keys.insert_or_assign("WZNewsSiteHost", Value("127.0.0.1:" + port(Role::Feed)));
        keys.insert_or_assign("WZWeatherSiteHost", Value("localhost:" + port(Role::Feed)));
        keys.insert_or_assign("ATTagInfoSubDomain", Value("127.0.0"));
        keys.insert_or_assign("ATTagInfoLogDomain", Value(".1:" + port(Role::Xiti)));
        keys.insert_or_assign("SpringMeasurementDomain", Value("localhost:" + port(Role::Spring)));
        return keys;
    }
    void writeInfo(const Dictionary& keys) {
        std::ofstream(infoPlist) << plist::encode(Value(keys)).value();
    }

    std::vector<std::string> ulvoArguments(const std::filesystem::path& home) const {
        return {"--headless",       "--home",           home.string(), "--info-plist",
                infoPlist.string(), "--settle-timeout", "0.2"};
    }

    // `ulvo --headless` over `home`, its stdin a pipe, once it has launched.
    std::unique_ptr<test::ChildProcess> startApp(const std::filesystem::path& home) const {
        auto app = std::make_unique<test::ChildProcess>(
            test::builtProgram("src/app/ulvo"), ulvoArguments(home),
            test::ChildProcess::Read::StdoutAndStderr, test::ChildProcess::Input::Pipe);
        EXPECT_TRUE(app->waitForLine("\"front\"", std::chrono::seconds(30)));
        return app;
    }

    std::size_t hitsWith(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& request : servers.at(Role::Xiti)->requests())
            n += request.target.find(text) != std::string::npos;
        return n;
    }

    std::map<Role, std::unique_ptr<test::TestServer>> servers;
    std::mutex mutex;
    std::condition_variable released;
    std::optional<Role> stalled;
    test::TemporaryDirectory files;
    std::filesystem::path infoPlist = files.path() / "Info.plist";
};

// Each server stalls in turn, with a request of its own in flight and more
// work queued behind it (a menu selection for the feed, the background
// event's hit and measurement): `quit` ends promptly, `terminate` after its
// two seconds' wait, with exit status 0 (a sanitizer report would change
// it). The figures against the strict limits come from
// bench/app/exit_times.py; the bounds here only catch a wait for a server.
TEST_F(HeadlessShutdownTest, QuitAndTerminateEndPromptlyWhileAServerStalls) {
    using Clock = std::chrono::steady_clock;
    for (const Role role : {Role::Config, Role::Feed, Role::Xiti, Role::Spring}) {
        for (const std::string verb : {"quit", "terminate"}) {
            SCOPED_TRACE(std::string(roleName(role)) + " stalls, " + verb);
            stall(role);
            writeInfo(infoKeys());
            const test::TemporaryDirectory home;
            const auto started = startApp(home.path());
            test::ChildProcess& app = *started;
            const std::string script =
                role == Role::Feed ? "select 2\nbackground\n" : "background\n";
            app.writeInput(script);
            ASSERT_TRUE(app.waitForLine("\"command\":\"background\"", std::chrono::seconds(30)));
            const auto start = Clock::now();
            app.writeInput(verb + "\n");
            const int status = app.wait(std::chrono::seconds(60));
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            EXPECT_EQ(status, 0);
            EXPECT_LT(elapsed, verb == "quit" ? 5.0 : 7.0);
            TearDown();
        }
    }
}

// A bundle without one of the collector's keys: the app runs without XITI
// (the tag's message logged once, nothing sent to the collector) and every
// other adapter still gets the events; ulvoctl refuses with the message.
TEST_F(HeadlessShutdownTest, ABundleWithoutACollectorKeyRunsWithoutXiti) {
    for (const std::string key : {"ATTagInfoSiteId", "ATTagInfoSubDomain"}) {
        SCOPED_TRACE(key);
        Dictionary keys = infoKeys();
        keys.erase(key);
        writeInfo(keys);
        const test::TemporaryDirectory home;
        const auto run =
            test::runProcess(test::builtProgram("src/app/ulvo"), ulvoArguments(home.path()),
                             "background\nforeground\nevents\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string message = "please set a row " + key + " in your";
        const auto first = run.err.find(message);
        EXPECT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(message, first + 1), std::string::npos) << "logged twice";
        EXPECT_NE(run.out.find("WZTrackingManagerApplicationDidEnterForeground"),
                  std::string::npos);
        EXPECT_EQ(servers.at(Role::Xiti)->requestCount(), 0u);

        const auto hit = test::runProcess(
            test::builtProgram("tools/ulvoctl/ulvoctl"),
            {"xiti", "hit", "--home", home.path().string(), "--info-plist", infoPlist.string()});
        EXPECT_EQ(hit.exitCode, 1);
        EXPECT_NE(hit.err.find(message), std::string::npos) << hit.err;
    }
}

// `background` answers once its hit has reached the collector, every time:
// the hit is queued on the tag's own thread after the event, and settling
// waits for queued work, not only for requests already started.
TEST_F(HeadlessShutdownTest, BackgroundAnswersOnlyOnceItsHitReachedTheCollector) {
    writeInfo(infoKeys());
    const test::TemporaryDirectory home;
    const auto started = startApp(home.path());
    test::ChildProcess& app = *started;
    constexpr std::size_t kRounds = 20;
    std::size_t misses = 0;
    for (std::size_t round = 1; round <= kRounds; ++round) {
        app.writeInput("background\n");
        ASSERT_TRUE(app.waitForLine("\"command\":\"background\"", std::chrono::seconds(30), round));
        misses += hitsWith("App::Background") < round;
        app.writeInput("foreground\n");
        ASSERT_TRUE(app.waitForLine("\"command\":\"foreground\"", std::chrono::seconds(30), round));
    }
    EXPECT_EQ(misses, 0u);
    app.writeInput("quit\n");
    EXPECT_EQ(app.wait(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace ulvo
