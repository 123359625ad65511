// The desktop shell's entry point: runs an application (an
// ApplicationDelegate) in a real window on GTK 4 and WebKitGTK 6.0.
//
// runDesktopShell builds the platform with the desktop's services (the GLib
// main loop as the main queue, WebKit web views on one shared network
// session, the window, alerts, the share sheet, the URI launcher and the
// settings page, the desktop-entry search index, the signal crash reporter,
// and GeoClue or the settings position for location), installs it as the
// current platform, makes the application with `makeApp`, tells it
// didFinishLaunching and applicationDidBecomeActive, and runs until the
// window closes (which tells applicationWillTerminate) or `quitAfterSeconds`
// pass. Returns the process exit code.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ApplicationDelegate.h"
#include "platform/ControlHost.h"
#include "platform/Platform.h"

namespace ulvo {

struct DesktopOptions {
    // The app home (empty: the default, $XDG_DATA_HOME/ulvo).
    std::filesystem::path home;
    // The bundle information (empty: the one BundleInfo::locate finds).
    std::filesystem::path infoPlist;
    // Saves a PNG of the window once the first page has loaded (or at the
    // end of the run when none did) and prints "screenshot: PATH".
    std::optional<std::filesystem::path> screenshot;
    // Ends the run this long after launch, as a closed window would.
    std::optional<double> quitAfterSeconds;
    // Prints "loaded URL" once the first page has loaded and ends the run
    // (after the screenshot, if one is asked for); at the end prints the
    // process's peak resident memory as "peak-rss-kb N". For launch
    // measurements and smoke tests.
    bool exitWhenLoaded = false;
    // A UNIX socket path for the control channel (see DesktopControl.h);
    // absent: none. A path that exists and is not a socket ends the run
    // (kExitControlSocket).
    std::optional<std::string> controlSocket;
    // The command layer the control channel hands its lines to.
    MakeLineCommands commands;
};

int runDesktopShell(int argc, char** argv, const DesktopOptions& options,
                    const std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>& makeApp);

// Whether a display (X11 or Wayland) can be opened; initialises GTK when it
// can. Without one, the caller should say so and point at `--headless`.
bool desktopDisplayAvailable();

// The message for a run without a display.
inline constexpr const char* kNoDisplayMessage =
    "ulvo: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run), "
    "or use --headless";

// The desktop options' lines for a program's --help.
inline constexpr const char* kDesktopOptionsHelp =
    "  --screenshot PATH       save a PNG of the window once the home page has loaded\n"
    "  --quit-after SECONDS    end the run after SECONDS, as closing the window would\n"
    "  --exit-when-loaded      print \"loaded URL\" once the home page has loaded, end the\n"
    "                          run, and print the peak memory as \"peak-rss-kb N\"\n"
    "  --control-socket PATH   accept commands on a UNIX socket (one per line, the user's\n"
    "                          alone); refuses a PATH that exists and is not a socket\n";

// Exit codes of runDesktopShell besides the loop's own.
inline constexpr int kExitNoDisplay = 3;
inline constexpr int kExitLaunchFailed = 4;
inline constexpr int kExitControlSocket = 5;

}  // namespace ulvo
