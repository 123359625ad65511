// Closing the real window of `ulvo` with the pointer (the header bar's close
// button) while one of its servers stalls in turn: the configuration
// server, the news feed, the XITI collector, the Spring collector. The app
// runs its termination (the last event to the adapters) and ends promptly
// with status 0 (under the ASan build a leak changes it). The figures
// against the strict limit come from bench/app/exit_times.py; the bound
// here only catches a wait for a server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "ATiOSLib/ATTag.h"
#include "ControlClient.h"
#include "DemoServers.h"
#include "PointerLock.h"
#include "app/WZAppDelegate.h"
#include "base/Plist.h"
#include "platform/gtk/DesktopSession.h"
#include "platform/gtk/GlibMainQueue.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/gtk/WidgetQuery.h"
#include "support/Process.h"
#include "support/StallingServers.h"

namespace ulvo::test {

namespace {

using namespace std::chrono_literals;

std::optional<std::string> xdotool(const std::vector<std::string>& arguments) {
    ChildProcess process("/usr/bin/xdotool", arguments);
    if (process.wait(20s) != 0) return std::nullopt;
    return process.output();
}

class WindowCloseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktopDisplayAvailable() || !std::filesystem::exists("/usr/bin/xdotool")) {
            GTEST_SKIP() << "no X display or no xdotool: run under xvfb-run -a dbus-run-session";
        }
        ASSERT_EQ(pointer.problem(), "");
        ASSERT_GT(site.port(), 0);
    }
    void TearDown() override { stalling.release(); }

    PointerLock pointer;
    UlvoctlServer site{"demo"};
    StallingServers stalling;
    TemporaryDirectory files;
};

TEST_F(WindowCloseTest, ClosingTheWindowEndsTheAppPromptlyWhileAServerStalls) {
    using Clock = std::chrono::steady_clock;
    for (const ServerRole role : kServerRoles) {
        SCOPED_TRACE(std::string(serverRoleName(role)) + " stalls");
        stalling.stall(role);
        const auto infoPlist = files.path() / "Info.plist";
        std::ofstream(infoPlist) << plist::encode(Value(stalling.infoKeys(
                                                      "localhost:" + std::to_string(site.port()))))
                                        .value();
        const TemporaryDirectory home;
        const auto socket = home.path() / "control";
        ChildProcess ulvo(
            builtProgram("src/app/ulvo"),
            {"--home", (home.path() / "app").string(), "--info-plist", infoPlist.string(),
             "--control-socket", socket.string(), "--quit-after", "120"},
            ChildProcess::Read::StdoutAndStderr);
        ControlClient client(socket.string());
        ASSERT_TRUE(client.connected()) << ulvo.output();
        client.sendUntil("state", [](const Value& state) {
            return state["pagesLoaded"].asInteger().value_or(0) > 0;
        });
        // The news list asks for the feed; the collectors each have a
        // request out by now (the launch's events).
        if (role == ServerRole::Feed) {
            ASSERT_EQ(client.send("select 2")["ok"], Value(true));
        }
        const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid",
                                    std::to_string(ulvo.pid()), "--name", "^Ulvo$"});
        ASSERT_TRUE(found && !found->empty());
        const std::string window = found->substr(0, found->find('\n'));
        ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "850", "0"}));
        const auto geometry = xdotool({"getwindowgeometry", window});
        std::smatch size;
        ASSERT_TRUE(geometry &&
                    std::regex_search(*geometry, size, std::regex(R"(Geometry: (\d+)x(\d+))")))
            << geometry.value_or("");
        // The close button ends the header bar, at the window's top right.
        const int width = std::stoi(size[1]);
        const auto start = Clock::now();
        ASSERT_TRUE(xdotool({"windowraise", window, "mousemove", "--window", window,
                             std::to_string(width - 20), "20", "click", "1"}));
        const int status = ulvo.wait(60s);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(status, 0) << ulvo.output();
        EXPECT_LT(elapsed, 5.0);
        // A close, not a kill: the termination's event reached the adapters.
        EXPECT_NE(ulvo.output().find("\"Terminate App\""), std::string::npos) << ulvo.output();
        EXPECT_EQ(ulvo.output().find("Gtk-CRITICAL"), std::string::npos) << ulvo.output();
        EXPECT_EQ(ulvo.output().find("Gtk-WARNING"), std::string::npos) << ulvo.output();
        stalling.release();
    }
}

// Nothing lost: with the XITI store keeping failed hits (mode 1), closing
// the window while the collector stalls leaves the launch's hits in the
// store, where `ulvoctl hits list` finds them afterwards.
TEST_F(WindowCloseTest, HitsTheStalledCollectorDidNotTakeAreKeptInTheStore) {
    stalling.stall(ServerRole::Xiti);
    const auto infoPlist = files.path() / "Info.plist";
    std::ofstream(infoPlist) << plist::encode(Value(stalling.infoKeys("localhost:" +
                                                                      std::to_string(site.port()))))
                                    .value();
    const auto appHome = files.path() / "app";
    {
        DesktopOptions options;
        options.home = appHome;
        options.infoPlist = infoPlist;
        DesktopSession session(options, nullptr);
        ATTag::sharedATTag(session.platform())->setOfflineMode(1);
        std::shared_ptr<WZAppDelegate> app;
        ASSERT_TRUE(session.launch([&](Platform& platform) {
            app = WZAppDelegate::create(platform);
            return app;
        }));
        const auto waitFor = [](const std::function<bool()>& done) {
            return GlibMainQueue::iterateUntil(done, 20);
        };
        ASSERT_TRUE(waitFor([&] { return session.pagesLoaded() > 0; }));
        ASSERT_TRUE(waitFor([&] { return stalling.server(ServerRole::Xiti).requestCount() > 0; }));
        GlibMainQueue::iterateUntil([] { return false; }, 0.4);
        // The close button ends the header bar, at the window's top right.
        auto* window = reinterpret_cast<GtkWidget*>(session.window()->gtkWindow());
        const auto [width, height] = widgetSize(window);
        const auto point = clickPointOf(window, (width - 20.0) / width, 20.0 / height);
        ASSERT_TRUE(point);
        const std::string id = std::to_string(point->window);
        ASSERT_TRUE(xdotool({"windowraise", id, "mousemove", "--window", id,
                             std::to_string(point->x), std::to_string(point->y), "click", "1"}));
        ASSERT_TRUE(waitFor([&] { return session.hasTerminated(); }));
        app.reset();
    }
    stalling.release();
    const auto listed = runProcess(
        builtProgram("tools/ulvoctl/ulvoctl"),
        {"hits", "list", "--home", appHome.string(), "--info-plist", infoPlist.string()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("/hit.xitif?"), std::string::npos) << listed.out;
}

}  // namespace

}  // namespace ulvo::test
