// Ending `ulvo --headless` while its servers stall, the answers it gives
// only once its work has settled, and a bundle without the XITI collector's
// keys. Each server (configuration, news feed, XITI collector, Spring
// collector) is its own loopback server, so each can stall alone.
#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <fstream>

#include "base/Json.h"
#include "base/Plist.h"
#include "support/Process.h"
#include "support/StallingServers.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

using Role = test::ServerRole;

class HeadlessShutdownTest : public ::testing::Test {
  protected:
    void TearDown() override { stalling.release(); }
    void stall(Role role) { stalling.stall(role); }
    Dictionary infoKeys() const { return stalling.infoKeys(); }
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
        for (const auto& request : stalling.server(Role::Xiti).requests())
            n += request.target.find(text) != std::string::npos;
        return n;
    }

    test::StallingServers stalling;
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
            SCOPED_TRACE(std::string(test::serverRoleName(role)) + " stalls, " + verb);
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
        EXPECT_EQ(stalling.server(Role::Xiti).requestCount(), 0u);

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
