// The process entry: `ulvo` opens the desktop window; `ulvo --headless` runs
// the whole application on the headless platform, driven by commands on
// stdin, one JSON answer per line on stdout. Built twice: `ulvo` without the
// desktop shell, so that a headless run never loads the GUI toolkit, hands a
// window run over to `ulvo-desktop` beside it, built with the shell.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessDriver.h"
#include "app/ScreenCommands.h"
#include "app/WZAppDelegate.h"
#include "base/Json.h"
#include "platform/Log.h"
#include "platform/RecordingHttpClient.h"
#include "platform/headless/HeadlessMainQueue.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/SignalCrashReporter.h"

#if defined(ULVO_HAVE_DESKTOP) || defined(ULVO_DESKTOP_PROGRAM)
#include "platform/gtk/DesktopShell.h"  // options and help; links nothing
#endif

namespace {

// Printed by --help to stdout, and to stderr after a usage error, followed by the command list.
constexpr const char* kUsage =
    "Usage: ulvo [--headless] [--home DIR] [--info-plist PATH] [desktop options]\n"
    "  or:  ulvo --help | --version\n"
    "\n"
    "  Opens the Ulvo window (GTK). With --headless, runs the app without a\n"
    "  window: it launches, prints what the screen shows as one JSON line, then\n"
    "  reads one command per line on stdin and answers each with one JSON line\n"
    "  (see README.md, \"ulvo --headless\"). The app ends at `quit`, `terminate`\n"
    "  or the end of input.\n"
    "\n"
    "  --home DIR              the app home (default $XDG_DATA_HOME/ulvo)\n"
    "  --info-plist PATH       the bundle information (default $ULVO_INFO_PLIST, else\n"
    "                          Info.plist of the installed resources, share/ulvo)\n"
    "  --settle-timeout S      headless: the longest a command waits for the app\n"
    "                          to settle, in seconds (default 10)\n"
    "  --help                  prints this help\n"
    "  --version               prints the program's version\n";

void printUsage(std::FILE* to) {
    std::fputs(kUsage, to);
    // The command list is taken from ScreenCommands::usage, not written out here.
    std::fprintf(to, "\ncommands (--headless on stdin, or --control-socket):\n%s",
                 ulvo::ScreenCommands::usage().c_str());
#if defined(ULVO_HAVE_DESKTOP) || defined(ULVO_DESKTOP_PROGRAM)
    // Present only in builds that include the desktop shell header.
    std::fprintf(to, "\ndesktop options:\n%s", ulvo::kDesktopOptionsHelp);
#endif
}

#ifdef ULVO_DESKTOP_PROGRAM
// Replaces this process with the desktop program beside this executable,
// with the same arguments. Returns only when it cannot be started.
int runDesktopProgram(char** argv) {
    std::error_code ec;
    // The path comes from /proc/self/exe, so the sibling program is found whatever the working
    // directory; if that fails, argv[0] is used, and it may be relative or a bare name.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = argv[0];
    const std::filesystem::path program = self.parent_path() / ULVO_DESKTOP_PROGRAM;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr,
                 "ulvo: cannot start the desktop shell %s: %s\n"
                 "(the Debian package ulvo has it; `ulvo --headless` runs without it)\n",
                 program.c_str(), std::strerror(errno));
    // Reached only when execv failed, which is why errno is reported above.
    return 1;
}
#endif

// Parsed command-line switches; an empty string or an unset optional means the option was not
// given.
struct Options {
    bool headless = false;
    std::string home;
    std::string infoPlist;
    std::string screenshot;
    // In seconds; like screenshot, exitWhenLoaded and controlSocket, it is only handed to the
    // desktop shell.
    std::optional<double> quitAfter;
    bool exitWhenLoaded = false;
    std::string controlSocket;
    // In seconds; passed to the headless driver only when given, so otherwise the driver keeps its
    // own default.
    std::optional<double> settleTimeout;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "ulvo: %s\n", message.c_str());
    printUsage(stderr);
    // Exit status 2 marks a usage error, set apart from the 1 of a failed run.
    return 2;
}

int runHeadless(const Options& options) {
    using namespace ulvo;
    // An empty infoPlist leaves the choice of path to locate.
    auto info = BundleInfo::load(BundleInfo::locate(options.infoPlist));
    if (!info.hasValue()) {
        std::fprintf(stderr, "ulvo: cannot read the bundle information: %s\n",
                     info.error().message.c_str());
        return 1;
    }
    const AppHome home = options.home.empty() ? AppHome::defaultHome() : AppHome(options.home);
    // A fake clock that starts now: time moves only with `advance`, so a run
    // is repeatable; the network still answers in real time.
    auto clock = std::make_shared<FakeClock>(SystemClock().now());
    auto mainQueue = std::make_shared<HeadlessMainQueue>(clock);
    // All HTTP goes through a recording wrapper around the curl client, and the driver is given
    // that wrapper.
    auto http = std::make_shared<RecordingHttpClient>(std::make_shared<CurlHttpClient>());
    auto platform = std::make_shared<Platform>(
        home, std::make_shared<const BundleInfo>(std::move(info).value()), clock, mainQueue, http);
    // Crash reports go to the "crashes" folder under the home's caches.
    platform->setCrashReporting(std::make_shared<SignalCrashReporter>(home.caches() / "crashes"));

    int status = 0;
    auto app = WZAppDelegate::create(*platform);
    {
        // The driver lives in this inner block, so it is destroyed before the platform shuts down.
        HeadlessDriver driver(*platform, *mainQueue, *http, app);
        if (options.settleTimeout) driver.setSettleTimeout(*options.settleTimeout);
        // The launch state is the first output line, written before any command is read.
        std::cout << json::encode(driver.launch()) << std::endl;
        std::string line;
        // Reading stops at whichever comes first: the driver reporting quit, or the end of input.
        while (!driver.hasQuit() && std::getline(std::cin, line)) {
            // Blank lines and "#" comments get no answer.
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') continue;
            const Value answer = driver.execute(line);
            std::cout << json::encode(answer) << std::endl;
            // One answer with "ok" false makes the exit status 1, but the commands after it still
            // run.
            if (answer["ok"] == Value(false)) status = 1;
        }
    }
    // Requests still out end now, as failures, before anything their
    // completions use goes; what the tag and the measurement could not
    // deliver is kept as after any failed delivery.
    platform->shutDown();
    // The app is released only after shutDown has ended the outstanding requests.
    app.reset();
    // Flushed last, so values written during shutdown and teardown are kept.
    platform->defaults().flush();
    return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Words are handled in order, and a repeated option overrides its earlier value.
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Consumes the next word as the value; when the option is the last word it throws, and the
        // catch below turns that into a usage error.
        const auto value = [&](const char* name) -> std::string {
            if (i + 1 >= words.size())
                throw std::invalid_argument(std::string(name) + " needs a value");
            return words[++i];
        };
        try {
            // Returns at once, so the words after it are not checked, while an unknown word before
            // it has already failed.
            if (word == "--help" || word == "-h") {
                printUsage(stdout);
                return 0;
            } else if (word == "--version") {
                std::printf("ulvo %s\n", ULVO_VERSION);
                return 0;
            } else if (word == "--headless") {
                options.headless = true;
            } else if (word == "--home") {
                options.home = value("--home");
            } else if (word == "--info-plist") {
                options.infoPlist = value("--info-plist");
            } else if (word == "--screenshot") {
                options.screenshot = value("--screenshot");
            } else if (word == "--quit-after") {
                // std::stod throws on text with no leading number, which becomes a usage error;
                // trailing text is ignored, so "5s" gives 5.
                options.quitAfter = std::stod(value("--quit-after"));
            } else if (word == "--exit-when-loaded") {
                options.exitWhenLoaded = true;
            } else if (word == "--settle-timeout") {
                options.settleTimeout = std::stod(value("--settle-timeout"));
            } else if (word == "--control-socket") {
                options.controlSocket = value("--control-socket");
            } else {
                return usageError("unknown option " + word);
            }
        } catch (const std::exception& e) {
            return usageError(e.what());
        }
    }
    // A headless run never reaches the desktop code, whatever the build.
    if (options.headless) return runHeadless(options);
#ifdef ULVO_HAVE_DESKTOP
    ulvo::DesktopOptions desktop;
    // Unlike the headless path, the desktop shell receives the home as a plain path.
    desktop.home = options.home.empty() ? ulvo::AppHome::defaultHome().root()
                                        : std::filesystem::path(options.home);
    desktop.infoPlist = ulvo::BundleInfo::locate(options.infoPlist);
    if (!options.screenshot.empty()) desktop.screenshot = options.screenshot;
    desktop.quitAfterSeconds = options.quitAfter;
    desktop.exitWhenLoaded = options.exitWhenLoaded;
    if (!options.controlSocket.empty()) desktop.controlSocket = options.controlSocket;
    // Factory the shell calls to build the line-command handler for a control host.
    desktop.commands = [](ulvo::ControlHost& host) {
        return std::unique_ptr<ulvo::LineCommands>(std::make_unique<ulvo::ScreenCommands>(host));
    };
    // The shell builds the platform itself and calls this back for the application delegate.
    return ulvo::runDesktopShell(argc, argv, desktop, [](ulvo::Platform& platform) {
        return std::static_pointer_cast<ulvo::ApplicationDelegate>(
            ulvo::WZAppDelegate::create(platform));
    });
#elif defined(ULVO_DESKTOP_PROGRAM)
    return runDesktopProgram(argv);
#else
    // A build with neither the shell nor a desktop program can only run headless.
    std::fprintf(stderr, "ulvo: this build has no desktop shell; run `ulvo --headless`\n");
    return 1;
#endif
}
