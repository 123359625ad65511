// runDesktopShell end to end in this process: the application launched in a
// GtkApplication window, driven over the control socket as the end-to-end
// tests will drive `ulvo`, quit, with the screenshot saved.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DesktopFixture.h"
#include "base/Json.h"

namespace ulvo::test {

namespace {

// One connection to the control socket: a command out, a JSON line back.
class ControlClient {
  public:
    explicit ControlClient(const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ControlClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

    Value send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        std::string answer;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n')
            answer += c;
        const auto decoded = json::decode(answer);
        return decoded.hasValue() ? decoded.value() : Value();
    }

    // Asks `command` until `accept` takes the answer (the page settles).
    Value sendUntil(const std::string& command, const std::function<bool(const Value&)>& accept) {
        Value answer;
        for (int i = 0; i < 200; ++i) {
            answer = send(command);
            if (accept(answer)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return answer;
    }

  private:
    int fd_ = -1;
};

class DesktopShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktopDisplayAvailable()) {
            GTEST_SKIP() << "no display: run under xvfb-run -a dbus-run-session";
        }
        server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><body><div id='subheader'>Været - Bergen</div></body></html>",
                "text/html; charset=utf-8");
        });
        server.start();
    }

    TemporaryDirectory home;
    TestServer server;
};

TEST_F(DesktopShellTest, RunsDrivenOverTheControlSocketAndQuits) {
    DesktopOptions options;
    options.home = home.path() / "home";
    options.infoPlist = writeInfoPlist(
        home.path(),
        Value::dict({{"WZWeatherSiteHost", "127.0.0.1:" + std::to_string(server.port())}}));
    options.screenshot = screenshotFolder() / "desktop-shell-run.png";
    options.quitAfterSeconds = 60;  // a safety net; the driver quits first
    options.controlSocket = (home.path() / "control").string();
    std::filesystem::remove(*options.screenshot);

    std::vector<Value> answers;
    std::thread driver([&] {
        ControlClient client(*options.controlSocket);
        if (!client.connected()) return;
        answers.push_back(client.sendUntil("state", [](const Value& state) {
            return state["pagesLoaded"].asInteger().value_or(0) > 0;
        }));
        answers.push_back(client.send("eval document.getElementById('subheader').innerHTML"));
        answers.push_back(client.send("menu"));
        answers.push_back(client.send("state"));
        answers.push_back(client.send("menu"));
        answers.push_back(client.send("tap share"));
        answers.push_back(client.send("state"));
        answers.push_back(client.send("share cancel"));
        answers.push_back(client.send("nonsense"));
        answers.push_back(client.send("quit"));
    });
    std::shared_ptr<WeatherTestApp> app;
    char name[] = "ulvo";
    char* argv[] = {name, nullptr};
    const int status = runDesktopShell(1, argv, options, [&](Platform& platform) {
        app = std::make_shared<WeatherTestApp>(platform);
        // The share button in the bar, as the application's page has it.
        return app;
    });
    driver.join();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(answers.size(), 10u);
    EXPECT_EQ(answers[0]["page"].stringOr(""), "WZWeatherWebViewController");
    EXPECT_EQ(answers[0]["url"].stringOr(""),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/?app=weatherapp");
    EXPECT_EQ(answers[1]["result"].stringOr(""), "Været - Bergen");
    EXPECT_EQ(answers[3]["menuOpen"], Value(true));
    EXPECT_EQ(answers[5]["ok"], Value(true)) << json::encode(answers[5]);
    EXPECT_EQ(answers[6]["presented"], Value::list({"ShareSheet"}));
    EXPECT_EQ(answers[7]["ok"], Value(true));
    EXPECT_EQ(answers[8]["ok"], Value(false));
    EXPECT_EQ(answers[9]["ok"], Value(true));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->lifecycle.back(), "terminate");
    EXPECT_TRUE(std::filesystem::exists(*options.screenshot));
}

TEST(DesktopShellNoDisplay, SaysSoAndPointsAtHeadless) {
    EXPECT_NE(std::string(kNoDisplayMessage).find("--headless"), std::string::npos);
}

}  // namespace

}  // namespace ulvo::test
