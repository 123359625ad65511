// A test-only control channel: a UNIX socket on which a driver (the
// end-to-end tests, a person reporting a bug) sends one command per line and
// gets one JSON object per line back. It acts as the user would, through the
// page model and the real web views:
//
//   state                  what is shown: the front page, its title, its right
//                          bar items and the buttons in its view (name,
//                          enabled), its web view's URL,
//                          presented controllers, alerts, the open menu
//   eval SCRIPT            runs SCRIPT in the front web view: {"result": ...}
//   tap NAME               taps the button or bar item showing image or title
//                          NAME in the front page or its bar
//   menu                   the menu button: opens or closes the side menu
//   select ROW             selects row ROW of the front page's (or the open
//                          menu's) list
//   alert INDEX            presses button INDEX of the newest alert
//   share CHANNEL|cancel   chooses in the open share sheet
//   refresh                the front page's pull-to-refresh
//   screenshot PATH        saves a PNG of the window
//   quit                   ends the run as a closed window would
//
// Answers: {"ok": true, ...} or {"ok": false, "error": "..."}. Main thread.
#pragma once

#include <memory>
#include <string>

namespace ulvo {

class DesktopSession;

class DesktopControl {
  public:
    // Listens on `socketPath` (replacing a stale socket file).
    DesktopControl(DesktopSession& session, std::string socketPath);
    ~DesktopControl();
    DesktopControl(const DesktopControl&) = delete;
    DesktopControl& operator=(const DesktopControl&) = delete;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ulvo
