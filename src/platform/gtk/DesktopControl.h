// The desktop's end of the command language (see README.md, "Driving the
// app"): a UNIX socket on which a driver (the end-to-end tests, a person
// reporting a bug) sends one command per line and gets one JSON object per
// line back. The commands themselves are the shared command layer's; this
// class only carries lines and answers, and does what only the desktop can
// (close the window, take a screenshot, run a share channel). The socket is
// the user's alone (mode 0600); a path that exists and is not a socket is
// refused. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ControlHost.h"

namespace ulvo {

class DesktopSession;

class DesktopControl {
  public:
    // Listens on `socketPath` (replacing a stale socket there); see
    // listening() and error().
    DesktopControl(DesktopSession& session, std::string socketPath, const MakeLineCommands& make);
    ~DesktopControl();
    DesktopControl(const DesktopControl&) = delete;
    DesktopControl& operator=(const DesktopControl&) = delete;

    bool listening() const;
    // Why it does not listen.
    const std::string& error() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ulvo
