// Drives the whole application on the headless platform from a command
// language, one command per line, answering each with one JSON object: what
// the screen shows, what was tracked, what went over the network. The
// command language is documented in README.md ("ulvo --headless").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/WZAppDelegate.h"
#include "base/Value.h"
#include "platform/RecordingHttpClient.h"
#include "platform/headless/HeadlessMainQueue.h"

namespace ulvo {

class HeadlessDriver {
  public:
    HeadlessDriver(Platform& platform, HeadlessMainQueue& mainQueue, RecordingHttpClient& http,
                   std::shared_ptr<WZAppDelegate> app);

    // Launches the app (did finish launching, then did become active) and
    // lets the start-up settle.
    Value launch();
    // Runs one command line; returns its answer.
    Value execute(const std::string& line);
    bool hasQuit() const { return quit_; }
    // The longest a command waits for the app to settle (default 10 s).
    void setSettleTimeout(double seconds) { settleTimeout_ = seconds; }

    // What the screen shows now.
    Value state() const;

  private:
    Value run(const std::vector<std::string>& words);
    // Runs the main queue until nothing is left to do now and the app has
    // no pending work (at most `timeout` of real time, the settle time-out
    // by default).
    void settle(std::optional<double> timeout = std::nullopt);
    // The web view on top: the presented browser's, else the front page's.
    std::shared_ptr<WebView> frontWebView() const;
    std::shared_ptr<ViewController> frontPage() const;
    std::shared_ptr<ViewController> presentedController() const;
    Value alertState() const;
    Value pageState(const std::shared_ptr<ViewController>& page) const;

    Platform& platform_;
    HeadlessMainQueue& mainQueue_;
    RecordingHttpClient& http_;
    std::shared_ptr<WZAppDelegate> app_;
    std::shared_ptr<std::vector<Value>> events_;
    std::size_t alertsSeen_ = 0;
    bool quit_ = false;
    double settleTimeout_ = 10;
};

}  // namespace ulvo
