// runDesktopShell end to end in this process: the application launched in a
// GtkApplication window, driven over the control socket as the end-to-end
// tests drive `ulvo`, quit, with the screenshot saved.
#include <gtest/gtest.h>

#include <thread>

#include "ControlClient.h"
#include "DesktopFixture.h"
#include "app/ScreenCommands.h"
#include "base/Json.h"

namespace ulvo::test {

namespace {

// Fixture for the shell run: it skips without a display, then serves one page at "/" whose element
// with id subheader the driver later reads back through an eval command.
class DesktopShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktopDisplayAvailable()) {
            GTEST_SKIP() << "no display: run under xvfb-run -a dbus-run-session";
        }
        // The route is added before start(), so it is already in place when the shell loads the
        // site from this server.
        server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><body><div id='subheader'>Været - Bergen</div></body></html>",
                "text/html; charset=utf-8");
        });
        server.start();
    }

    // Holds the run's home folder and the Info.plist written beside it, both removed with the
    // fixture.
    TemporaryDirectory home;
    TestServer server;
};

// The shell's main loop blocks this thread until a quit, so a second thread drives it over the
// socket; answers[i] is the reply to the i-th command sent, ten in all.
TEST_F(DesktopShellTest, RunsDrivenOverTheControlSocketAndQuits) {
    DesktopOptions options;
    options.home = home.path() / "home";
    // Pointing WZWeatherSiteHost at the local server makes the front view's URL use its port, as
    // the check on answers[0] expects.
    options.infoPlist = writeInfoPlist(
        home.path(),
        Value::dict({{"WZWeatherSiteHost", "127.0.0.1:" + std::to_string(server.port())}}));
    options.screenshot = screenshotFolder() / "desktop-shell-run.png";
    options.quitAfterSeconds = 60;  // a safety net; the driver quits first
    options.controlSocket = (home.path() / "control").string();
    options.commands = [](ControlHost& host) {
        return std::unique_ptr<LineCommands>(std::make_unique<ScreenCommands>(host));
    };
    // Removed first, so the existence check at the end proves this run wrote the screenshot.
    std::filesystem::remove(*options.screenshot);

    std::vector<Value> answers;
    std::thread driver([&] {
        ControlClient client(*options.controlSocket);
        // With no connection the thread ends with no answers, and the size check below then fails
        // the test.
        if (!client.connected()) return;
        // Polls state until at least one page has loaded; an absent count reads as 0, meaning not
        // loaded yet.
        answers.push_back(client.sendUntil("state", [](const Value& state) {
            return state["pagesLoaded"].asInteger().value_or(0) > 0;
        }));
        answers.push_back(client.send("eval document.getElementById('subheader').innerHTML"));
        // The first tap opens the menu (answers[3] reports it open); the second closes it before
        // share is tapped.
        answers.push_back(client.send("tap menu"));
        answers.push_back(client.send("state"));
        answers.push_back(client.send("tap menu"));
        answers.push_back(client.send("tap share"));
        answers.push_back(client.send("state"));
        answers.push_back(client.send("share cancel"));
        // An unknown command gets ok false and the session goes on; quit gets ok true and ends
        // runDesktopShell.
        answers.push_back(client.send("nonsense"));
        answers.push_back(client.send("quit"));
    });
    std::shared_ptr<WeatherTestApp> app;
    char name[] = "ulvo";
    char* argv[] = {name, nullptr};
    // The app is kept in a shared pointer, so its lifecycle can still be read after the shell
    // returns.
    const int status = runDesktopShell(1, argv, options, [&](Platform& platform) {
        app = std::make_shared<WeatherTestApp>(platform);
        // The share button in the bar, as the application's page has it.
        return app;
    });
    // Joined before answers is read, so the driver has stopped writing to it.
    driver.join();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(answers.size(), 10u);
    EXPECT_EQ(answers[0]["front"]["class"].stringOr(""), "WZWeatherWebViewController");
    EXPECT_EQ(answers[0]["front"]["url"].stringOr(""),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/?app=weatherapp");
    EXPECT_EQ(answers[1]["result"].stringOr(""), "Været - Bergen");
    EXPECT_EQ(answers[3]["menuOpen"], Value(true));
    EXPECT_EQ(answers[5]["ok"], Value(true)) << json::encode(answers[5]);
    EXPECT_EQ(answers[6]["presented"]["class"], Value("ShareSheet"));
    EXPECT_EQ(answers[7]["ok"], Value(true));
    EXPECT_EQ(answers[8]["ok"], Value(false));
    EXPECT_EQ(answers[9]["ok"], Value(true));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->lifecycle.back(), "terminate");
    EXPECT_TRUE(std::filesystem::exists(*options.screenshot));
}

// The text shown when there is no display must point to the --headless option.
TEST(DesktopShellNoDisplay, SaysSoAndPointsAtHeadless) {
    EXPECT_NE(std::string(kNoDisplayMessage).find("--headless"), std::string::npos);
}

}  // namespace

}  // namespace ulvo::test
