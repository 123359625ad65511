// The `ulvo` executable in a real window: against the demo site and the
// configuration server (both `ulvoctl serve` on 127.0.0.1), driven over its
// control socket as a person would use it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "ControlClient.h"
#include "DemoServers.h"
#include "DesktopFixture.h"
#include "PointerLock.h"
#include "base/Json.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "support/Process.h"
#include "support/SourceTree.h"

namespace ulvo::test {

namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds for another process to make `condition` true.
void waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 200 && !condition(); ++i)
        std::this_thread::sleep_for(50ms);
}

// The files a running process has mapped (its libraries among them).
std::string mappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

class UlvoDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktopDisplayAvailable()) {
            GTEST_SKIP() << "no display: run under xvfb-run -a dbus-run-session";
        }
        ASSERT_TRUE(servers.running());
        infoPlist = servers.writeInfoPlist(home.path());
    }

    std::unique_ptr<ChildProcess> startUlvo(const std::vector<std::string>& extra = {},
                                            ChildProcess::Read read = ChildProcess::Read::Stdout) {
        std::vector<std::string> arguments{
            "--home",           appHome.string(), "--info-plist", infoPlist.string(),
            "--control-socket", socket.string(),  "--quit-after", "120"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(builtProgram("src/app/ulvo"), arguments, read);
    }

    static bool loaded(const Value& state) {
        return state["pagesLoaded"].asInteger().value_or(0) > 0;
    }

    static std::string star(const Value& state) {
        const Array* items = state["front"]["buttons"].asArray();
        for (const auto& item : items ? *items : Array{}) {
            const std::string name = item["name"].stringOr("");
            if (name.starts_with("FavoriteStar")) return name;
        }
        return {};
    }

    DemoServers servers;
    UlvoctlServer& demo = servers.demo;
    TemporaryDirectory home;
    std::filesystem::path appHome = home.path() / "home";
    std::filesystem::path socket = home.path() / "control";
    std::filesystem::path infoPlist;
};

TEST_F(UlvoDesktopTest, HomePageLoadsWithoutWwwAndTheForecastReachesXiti) {
    const auto shot = screenshotFolder() / "ulvo-home.png";
    std::filesystem::remove(shot);
    auto ulvo = startUlvo({"--screenshot", shot.string()});
    ControlClient client(socket.string());
    ASSERT_TRUE(client.connected());

    const Value state = client.sendUntil("state", loaded);
    EXPECT_EQ(state["front"]["class"].stringOr(""), "WZMainWeatherViewController");
    EXPECT_EQ(state["front"]["url"].stringOr(""),
              "http://localhost:" + std::to_string(demo.port()) + "/?app=weatherapp");
    EXPECT_EQ(client.send("eval document.getElementById('subheader').textContent")["result"],
              Value("Værvarsel - Oslo"));
    // The window's class is the application id, the installed desktop
    // entry's name and StartupWMClass: the desktop matches them up.
    const auto windows =
        runProcess("/usr/bin/xdotool", {"search", "--classname", "^no\\.ulvo\\.weather$"});
    EXPECT_EQ(windows.exitCode, 0) << windows.err;
    EXPECT_FALSE(windows.out.empty());
    // The forecast page's event went through the tracking manager to XITI.
    waitUntil([&] { return demo.log().find("/hit.xitif") != std::string::npos; });
    EXPECT_NE(demo.log().find("/hit.xitif"), std::string::npos) << demo.log();

    const auto printed = ulvo->waitForLine("screenshot: ", 30s);
    ASSERT_TRUE(printed);
    std::printf("%s\n", printed->c_str());
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    // The bar's icons and the logo are on screen, and no SVG renderer (some
    // 7 MB of the window's process) was loaded to draw them.
    const std::string mapped = mappedFiles(ulvo->pid());
    EXPECT_NE(mapped.find("libwebkitgtk"), std::string::npos);
    EXPECT_EQ(mapped.find("librsvg"), std::string::npos);

    EXPECT_EQ(client.send("quit")["ok"], Value(true));
    EXPECT_EQ(ulvo->wait(30s), 0);
}

TEST_F(UlvoDesktopTest, TheStarTogglesTheFavouriteOnDisk) {
    auto ulvo = startUlvo();
    ControlClient client(socket.string());
    ASSERT_TRUE(client.connected());
    // The star is known once the page has told its subheader.
    const Value first = client.sendUntil(
        "state", [](const Value& state) { return loaded(state) && !star(state).empty(); });
    ASSERT_EQ(star(first), "FavoriteStar.png") << json::encode(first);
    const auto favorites = appHome / "Documents" / "favorites.plist";
    const auto stored = [&] {
        const auto bytes = files::read(favorites);
        if (!bytes.hasValue()) return std::string();
        const auto decoded = plist::decode(bytes.value());
        return decoded.hasValue() ? json::encode(decoded.value()) : std::string();
    };

    ASSERT_EQ(client.send("tap FavoriteStar.png")["ok"], Value(true));
    const Value on = client.sendUntil(
        "state", [&](const Value& state) { return star(state) == "FavoriteStarACTIVE.png"; });
    EXPECT_EQ(star(on), "FavoriteStarACTIVE.png");
    waitUntil([&] { return stored().find("Oslo") != std::string::npos; });
    EXPECT_NE(stored().find("\"title\":\"Oslo\""), std::string::npos) << stored();

    ASSERT_EQ(client.send("tap FavoriteStarACTIVE.png")["ok"], Value(true));
    const Value off = client.sendUntil(
        "state", [&](const Value& state) { return star(state) == "FavoriteStar.png"; });
    EXPECT_EQ(star(off), "FavoriteStar.png");
    waitUntil([&] { return stored().find("Oslo") == std::string::npos; });
    EXPECT_EQ(stored().find("Oslo"), std::string::npos) << stored();

    EXPECT_EQ(client.send("quit")["ok"], Value(true));
    EXPECT_EQ(ulvo->wait(30s), 0);
}

// What both platforms show alike after a command: the page in front, the
// stack, what is presented, the menu, the alert, the favourites, the
// adapters (the web pages themselves load only on the desktop).
Value agreedPart(const Value& answer) {
    Array favorites;
    for (const auto& record :
         answer["favorites"].asArray() ? *answer["favorites"].asArray() : Array{}) {
        favorites.push_back(record["title"]);
    }
    return Value::dict({{"ok", answer["ok"]},
                        {"command", answer["command"]},
                        {"front", answer["front"]["class"]},
                        {"star", answer["front"]["star"]},
                        {"rows", answer["front"]["list"]["rowCount"]},
                        {"depth", answer["depth"]},
                        {"presented", answer["presented"]["class"]},
                        {"menuOpen", answer["menuOpen"]},
                        {"alert", answer["alert"]},
                        {"adapters", answer["adapters"]},
                        {"favorites", Value(std::move(favorites))}});
}

TEST_F(UlvoDesktopTest, TheDemoTourRunsThroughBothPlatformsWithTheSameAnswers) {
    std::ifstream file(sourceDirectory() / "resources/demo/tour.txt");
    std::vector<std::string> tour;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && !line.starts_with('#')) tour.push_back(line);
    }
    ASSERT_FALSE(tour.empty());
    std::string script;
    for (const auto& line : tour)
        script += line + "\n";
    const auto headless = runProcess(builtProgram("src/app/ulvo"),
                                     {"--headless", "--home", (home.path() / "headless").string(),
                                      "--info-plist", infoPlist.string()},
                                     script);
    std::vector<Value> expected;
    std::istringstream lines(headless.out);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(json::decode(line).value());
    ASSERT_EQ(expected.size(), tour.size() + 1) << headless.out;  // the launch first

    auto ulvo = startUlvo();
    ControlClient client(socket.string());
    ASSERT_TRUE(client.connected());
    // The socket is the user's alone.
    struct stat placed {};
    ASSERT_EQ(lstat(socket.c_str(), &placed), 0);
    EXPECT_TRUE(S_ISSOCK(placed.st_mode));
    EXPECT_EQ(placed.st_mode & 0777, 0600u);
    client.sendUntil("state", loaded);
    for (std::size_t i = 0; i < tour.size(); ++i) {
        const Value answer = client.send(tour[i]);
        const Value& want = expected[i + 1];
        if (tour[i].starts_with("load")) {
            // A faked page load: the desktop's pages load for real.
            EXPECT_EQ(answer["ok"], Value(false)) << tour[i];
            EXPECT_NE(answer["error"].stringOr("").find("only ulvo --headless"), std::string::npos)
                << json::encode(answer);
            continue;
        }
        EXPECT_EQ(json::encode(agreedPart(answer)), json::encode(agreedPart(want)))
            << "after `" << tour[i] << "`";
    }
    EXPECT_EQ(ulvo->wait(30s), 0);
}

TEST_F(UlvoDesktopTest, AControlSocketPathHoldingAnotherFileIsRefusedAndKept) {
    std::ofstream(socket) << "not a socket";
    auto ulvo = startUlvo({}, ChildProcess::Read::StdoutAndStderr);
    EXPECT_EQ(ulvo->wait(30s), 5);
    EXPECT_NE(ulvo->output().find("not a socket"), std::string::npos) << ulvo->output();
    std::ifstream kept(socket);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not a socket");
}

// A first launch with no network: the home page cannot load. Without a
// network route (a network namespace holding only the loopback) the app
// shows the network alert and the notice in the page area; a site that
// refuses the connection while the network is there gets the notice alone.
TEST_F(UlvoDesktopTest, AFirstLaunchOfflineShowsTheNoticeAndNoAlert) {
    // iproute2 brings the namespace's loopback up (the control socket and
    // the test's servers stay reachable).
    if (runProcess("/usr/bin/unshare", {"-n", "ip", "link", "set", "lo", "up"}).exitCode != 0) {
        GTEST_SKIP() << "no network namespaces here (unshare -n, ip)";
    }
    struct Case {
        const char* name;
        bool withoutNetwork;
        const char* siteHost;
        const char* logged;
    };
    // A port nobody listens on: the demo server's, once it has gone.
    const int closedPort = [] {
        UlvoctlServer gone("demo");
        return gone.port();
    }();
    const std::string refused = "127.0.0.1:" + std::to_string(closedPort);
    // Either way the load fails before the page commits: the notice, and no
    // alert, as on a phone.
    for (const Case& c : {Case{"offline", true, "weather.ulvo.invalid", "reported as -1009"},
                          Case{"refused", false, refused.c_str(), "reported as -1004"}}) {
        SCOPED_TRACE(c.name);
        infoPlist = writeInfoPlist(
            home.path(),
            Value::dict({{"WZWeatherSiteHost", c.siteHost},
                         {"WZNewsSiteHost", c.siteHost},
                         {"WZConfigurationServerURL", "http://" + std::string(c.siteHost) + "/"}}));
        std::filesystem::remove_all(appHome);
        std::filesystem::remove(socket);
        const auto shot =
            screenshotFolder() / ("ulvo-first-launch-" + std::string(c.name) + ".png");
        std::vector<std::string> arguments{
            "--home",           appHome.string(), "--info-plist", infoPlist.string(),
            "--control-socket", socket.string(),  "--quit-after", "120",
            "--screenshot",     shot.string()};
        std::unique_ptr<ChildProcess> ulvo;
        if (c.withoutNetwork) {
            arguments.insert(arguments.begin(),
                             {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"",
                              builtProgram("src/app/ulvo")});
            ulvo = std::make_unique<ChildProcess>("/usr/bin/unshare", arguments,
                                                  ChildProcess::Read::StdoutAndStderr);
        } else {
            ulvo = startUlvo({"--screenshot", shot.string()}, ChildProcess::Read::StdoutAndStderr);
        }
        ControlClient client(socket.string());
        ASSERT_TRUE(client.connected()) << ulvo->output();
        // The failure is logged as the page gives up, before any alert
        // (on the same thread): the state asked afterwards would hold it.
        ASSERT_TRUE(ulvo->waitForLine("web view: http://", 30s)) << ulvo->output();
        const Value state = client.send("state");
        EXPECT_TRUE(state["alert"].isNull()) << json::encode(state);
        EXPECT_EQ(client.send("quit")["ok"], Value(true));
        EXPECT_EQ(ulvo->wait(30s), 0);
        const std::string& output = ulvo->output();
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        EXPECT_NE(output.find("screenshot: "), std::string::npos) << output;
        EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
        EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
    }
}

// xdotool's answer to `arguments` (its output); none when it failed.
std::optional<std::string> xdotool(const std::vector<std::string>& arguments) {
    ChildProcess process("/usr/bin/xdotool", arguments);
    if (process.wait(20s) != 0) return std::nullopt;
    return process.output();
}

TEST_F(UlvoDesktopTest, RealClicksBesideTheMenuAndCtrlQEndTheRunCleanly) {
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
    const PointerLock pointer;
    ASSERT_EQ(pointer.problem(), "");
    auto ulvo = startUlvo({}, ChildProcess::Read::StdoutAndStderr);
    ControlClient client(socket.string());
    ASSERT_TRUE(client.connected());
    client.sendUntil("state", loaded);
    const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid",
                                std::to_string(ulvo->pid()), "--name", "^Ulvo$"});
    ASSERT_TRUE(found && !found->empty());
    const std::string window = found->substr(0, found->find('\n'));

    ASSERT_EQ(client.send("tap menu")["ok"], Value(true));
    client.sendUntil("state", [](const Value& state) { return state["menuOpen"] == Value(true); });
    // Beside the menu (the window is wider than it): the click closes it.
    // Away from the windows of tests beside this one (at the screen's left).
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "850", "0"}));
    ASSERT_TRUE(xdotool(
        {"windowraise", window, "mousemove", "--window", window, "390", "500", "click", "1"}));
    const Value closed = client.sendUntil(
        "state", [](const Value& state) { return state["menuOpen"] == Value(false); });
    EXPECT_EQ(closed["menuOpen"], Value(false));

    ASSERT_TRUE(xdotool({"windowraise", window, "mousemove", "--window", window, "200", "300",
                         "windowfocus", window, "key", "--clearmodifiers", "ctrl+q"}));
    EXPECT_EQ(ulvo->wait(30s), 0);
    const std::string& output = ulvo->output();
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
}

TEST_F(UlvoDesktopTest, ExitWhenLoadedReportsTheHomePageAndPeakMemory) {
    // The launcher's entry waits for the home page; a run that ends right
    // after it still leaves the entry.
    const auto data = home.path() / "data";
    const char* const before = getenv("XDG_DATA_HOME");
    const std::string kept = before ? before : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto ulvo = std::make_unique<ChildProcess>(
        builtProgram("src/app/ulvo"),
        std::vector<std::string>{"--home", appHome.string(), "--info-plist", infoPlist.string(),
                                 "--exit-when-loaded"});
    if (before) {
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(ulvo->wait(60s), 0);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(data / "applications" / "no.ulvo.weather.desktop"));
    const std::string& output = ulvo->output();
    EXPECT_NE(output.find("loaded http://localhost:" + std::to_string(demo.port()) +
                          "/?app=weatherapp\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("peak-rss-kb "), std::string::npos) << output;
}

}  // namespace

}  // namespace ulvo::test
