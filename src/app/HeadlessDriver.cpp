/*
 * Runs the app on the headless platform and turns each command line into one JSON answer. launch
 * sends the two start-up lifecycle calls and then settles. execute passes the line to the
 * ScreenCommands member; if no answer has arrived when that returns, it runs the main queue until
 * one does. Settling alternates between draining the main queue and waiting in 50 ms slices until
 * the platform reports no pending work. When time runs out it logs the requests still in flight
 * and returns anyway. The ControlHost methods answer from the app's window and from the headless
 * alert presenter, and give empty or false when either is absent.
 */
#include "app/HeadlessDriver.h"

#include <chrono>

#include "app/ScreenState.h"
#include "platform/Log.h"
#include "platform/headless/HeadlessAlertPresenter.h"

namespace ulvo {

HeadlessDriver::HeadlessDriver(Platform& platform, HeadlessMainQueue& mainQueue,
                               RecordingHttpClient& http, std::shared_ptr<WZAppDelegate> app)
    : platform_(platform),
      mainQueue_(mainQueue),
      http_(http),
      app_(std::move(app)),
      commands_(*this) {}

Value HeadlessDriver::launch() {
    app_->didFinishLaunching();
    app_->applicationDidBecomeActive();
    settle();
    return screenState(*this);
}

Value HeadlessDriver::execute(const std::string& line) {
    std::optional<Value> answer;
    commands_.execute(line, [&answer](Value value) { answer = std::move(value); });
    // An answer that waits on the page (a script's result) comes from the
    // main queue.
    if (!answer) mainQueue_.runUntil([&answer] { return answer.has_value(); }, 10);
    // Reached only when runUntil gave up after its 10-second limit with the reply callback still
    // not called, for example a script result that never came back.
    if (!answer) return Value::dict({{"ok", false}, {"error", "no answer within 10 s"}});
    return std::move(*answer);
}

void HeadlessDriver::settle(std::optional<double> timeout) {
    const double timeoutSeconds = timeout.value_or(settleTimeout_);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (true) {
        mainQueue_.runUntilIdle();
        // Settled only when nothing is pending and a second drain also reports zero, so a task
        // queued by the work just finished still gets run before returning.
        if (platform_.pendingWork().count() == 0 && mainQueue_.runUntilIdle() == 0) return;
        if (std::chrono::steady_clock::now() > deadline) {
            std::string waiting;
            for (const auto& entry : http_.entries()) {
                // A recorded request with status 0 that has not failed has had no response yet, so
                // it is listed as still waiting.
                if (entry.status == 0 && !entry.failed) waiting += " " + entry.url;
            }
            Log::format("headless: still busy after {} s ({} pending; requests in flight:{})",
                        timeoutSeconds, platform_.pendingWork().count(), waiting);
            // Returns without an error: the caller goes on and reports whatever state the app is
            // in.
            return;
        }
        // Runs the queue in slices of 0.05 so the deadline is checked between them rather than
        // after one long wait.
        mainQueue_.runUntil([this] { return platform_.pendingWork().count() == 0; }, 0.05);
    }
}

std::shared_ptr<ViewController> HeadlessDriver::rootViewController() {
    return app_->window() ? app_->window()->rootViewController() : nullptr;
}

bool HeadlessDriver::windowVisible() {
    return app_->window() && app_->window()->isKeyAndVisible();
}

std::vector<std::shared_ptr<Alert>> HeadlessDriver::visibleAlerts() {
    // Alerts are read only from the headless presenter; any other presenter gives an empty list,
    // and pressAlertButton then returns false.
    const auto* alerts = dynamic_cast<HeadlessAlertPresenter*>(&platform_.alerts());
    return alerts ? alerts->visible() : std::vector<std::shared_ptr<Alert>>{};
}

bool HeadlessDriver::pressAlertButton(int index) {
    auto* alerts = dynamic_cast<HeadlessAlertPresenter*>(&platform_.alerts());
    return alerts && alerts->pressButton(index);
}

void HeadlessDriver::chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                                        const std::optional<std::string>& channel, bool completed) {
    sheet->finish(channel, completed);
}

void HeadlessDriver::whenSettled(std::optional<double> seconds, std::function<void()> then) {
    settle(seconds);
    then();
}

void HeadlessDriver::quit(bool terminate) {
    if (terminate) app_->applicationWillTerminate();
    quit_ = true;
}

Status HeadlessDriver::saveScreenshot(const std::string&) {
    // Headless has no screen, so this always fails; the screenshot verb passes this message on
    // through fail.
    return Error{{}, 0, "no screen to take a picture of: only the desktop has one"};
}

}  // namespace ulvo
