// Drives the whole application on the headless platform: the command layer
// (ScreenCommands) over the headless platform's alerts, share sheet, fake
// clock and recorded requests. One command line in, one JSON answer out; the
// language is documented in README.md ("Driving the app").
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ScreenCommands.h"
#include "app/WZAppDelegate.h"
#include "base/Value.h"
#include "platform/ControlHost.h"
#include "platform/RecordingHttpClient.h"
#include "platform/headless/HeadlessMainQueue.h"

namespace ulvo {

class HeadlessDriver final : public ControlHost {
  public:
    HeadlessDriver(Platform& platform, HeadlessMainQueue& mainQueue, RecordingHttpClient& http,
                   std::shared_ptr<WZAppDelegate> app);

    // Launches the app (did finish launching, then did become active) and
    // lets the start-up settle; answers the screen.
    Value launch();
    // Runs one command line; returns its answer.
    Value execute(const std::string& line);
    bool hasQuit() const { return quit_; }
    // The longest a command waits for the app to settle (default 10 s).
    void setSettleTimeout(double seconds) { settleTimeout_ = seconds; }

    // ControlHost
    Platform& platform() override { return platform_; }
    std::shared_ptr<ApplicationDelegate> application() override { return app_; }
    std::shared_ptr<ViewController> rootViewController() override;
    bool windowVisible() override;
    std::vector<std::shared_ptr<Alert>> visibleAlerts() override;
    bool pressAlertButton(int index) override;
    void chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                            const std::optional<std::string>& channel, bool completed) override;
    void whenSettled(std::optional<double> seconds, std::function<void()> then) override;
    void quit(bool terminate) override;
    Status saveScreenshot(const std::string& path) override;

  private:
    // Runs the main queue until nothing is left to do now and the app has
    // no pending work (at most `timeout` of real time, the settle time-out
    // by default).
    void settle(std::optional<double> timeout = std::nullopt);

    Platform& platform_;
    HeadlessMainQueue& mainQueue_;
    RecordingHttpClient& http_;
    std::shared_ptr<WZAppDelegate> app_;
    ScreenCommands commands_;
    bool quit_ = false;
    double settleTimeout_ = 10;
};

}  // namespace ulvo
