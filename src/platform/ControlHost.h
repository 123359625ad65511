// What a platform lets a driver reach beyond the page model, and the shape of
// the command layer the headless driver and the desktop control socket both
// hand their lines to. The command layer asks the host; the host only adapts
// (stdin/stdout or the socket) and does what only its platform can.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"
#include "base/Value.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Platform.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

class ControlHost {
  public:
    virtual ~ControlHost() = default;

    virtual Platform& platform() = 0;
    // The running application; null before launch.
    virtual std::shared_ptr<ApplicationDelegate> application() = 0;
    // The window's root controller; null when there is no window.
    virtual std::shared_ptr<ViewController> rootViewController() = 0;
    virtual bool windowVisible() = 0;

    // The alerts on screen, oldest first; pressing closes the newest's.
    virtual std::vector<std::shared_ptr<Alert>> visibleAlerts() = 0;
    virtual bool pressAlertButton(int index) = 0;
    // A choice in an open share sheet, as its buttons make it (absent:
    // cancel); `completed` is the headless platform's word for the outcome,
    // the desktop learns it from the channel itself.
    virtual void chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                                    const std::optional<std::string>& channel, bool completed) = 0;

    // Calls `then` once the application has settled (at most `seconds` of
    // waiting; without them, the host's own limit).
    virtual void whenSettled(std::optional<double> seconds, std::function<void()> then) = 0;
    // Ends the run: `terminate` tells the application it will terminate
    // first (with its wait) where the platform does not do so itself.
    virtual void quit(bool terminate) = 0;
    // A PNG of the window at `path`; fails when there is none.
    virtual Status saveScreenshot(const std::string& path) = 0;
    // What only this platform knows, added to every screen answer.
    virtual void describe(Dictionary& /*screen*/) {}
};

// One command line in, one answer out (once, maybe later).
class LineCommands {
  public:
    virtual ~LineCommands() = default;
    virtual void execute(const std::string& line, std::function<void(Value)> answer) = 0;
};

using MakeLineCommands = std::function<std::unique_ptr<LineCommands>(ControlHost&)>;

}  // namespace ulvo
