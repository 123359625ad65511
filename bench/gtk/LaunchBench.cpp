// Launch time: from process start to the home page's load finished, for
// `ulvo` (the whole application: configuration, tracking, the window, the
// home page) and for a minimal WebKitGTK program loading the same page from
// the same loopback server, each run as a fresh process on the current
// display (Xvfb in CI). Each iteration is one launch (manual time); the
// median of the repetitions is what compare.py holds against the goal. The
// peak resident memory of each UI process is reported as a counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/DictionaryHelpers.h"
#include "base/Plist.h"
#include "platform/BundleInfo.h"
#include "platform/Files.h"
#include "platform/gtk/DesktopShell.h"
#include "platform/gtk/WebKitEnvironment.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

extern char** environ;

namespace {

using ulvo::test::TemporaryDirectory;
using ulvo::test::TestServer;

constexpr int kLoadTimeoutMs = 60000;

// A forecast-like page: text, a style sheet, a script and an image.
const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Ulvo</title>"
    "<link rel='stylesheet' href='/style.css'><script src='/app.js'></script></head><body>"
    "<div id='subheader'>Været - Oslo</div><h1>Oslo</h1>"
    "<table>%ROWS%</table></body></html>";

std::string page() {
    std::string rows;
    for (int hour = 0; hour < 48; ++hour) {
        rows += "<tr><td>" + std::to_string(hour % 24) + ":00</td><td>" +
                std::to_string(hour % 7 - 2) + "°</td><td>" + std::to_string(hour % 5) +
                " m/s</td></tr>";
    }
    std::string text = kPage;
    text.replace(text.find("%ROWS%"), 6, rows);
    return text;
}

struct Launch {
    double seconds = 0;
    long peakKilobytes = 0;
    bool loaded = false;
    std::string error;
};

// Starts `argv`, times it to its "loaded" line, and reads its peak memory
// from the line it prints when it ends.
Launch launchOnce(const std::vector<std::string>& argv) {
    Launch launch;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {0, 0, false, "pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return {0, 0, false, "cannot start " + argv[0]};
    }
    // Read until the program has ended: its web processes may hold the
    // pipe open a little longer, so the end of the output is not the sign.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string output;
    char buffer[4096];
    int status = 0;
    bool ended = false;
    const auto deadline = start + std::chrono::milliseconds(kLoadTimeoutMs);
    while (!ended) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        poll(&fd, 1, 50);
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
        if (!launch.loaded && output.find("loaded ") != std::string::npos) {
            launch.loaded = true;
            launch.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("peak-rss-kb ")) launch.peakKilobytes = std::atol(line.c_str() + 12);
    }
    if (!launch.loaded) launch.error = argv[0] + " did not load the page: " + output;
    return launch;
}

// `ulvo` with a fresh home, stopping once the home page has loaded.
std::vector<std::string> ulvoCommand(const std::string& home, const std::string& plist) {
    return {ULVO_EXECUTABLE, "--home", home, "--info-plist", plist, "--exit-when-loaded"};
}

// One repetition launches both programs, so that both meet the same machine
// load, in turns (the second to start finds the caches the first warmed);
// the shell's time is the iteration's, and both times and peak memories are
// counters that compare.py takes medians of.
void launchSideBySide(benchmark::State& state) {
    if (!ulvo::desktopDisplayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run -a dbus-run-session");
        return;
    }
    TestServer server;
    const std::string body = page();
    server.server().Get("/", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/html; charset=utf-8");
    });
    server.server().Get("/style.css", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("body{font-family:sans-serif;background:#eef} td{padding:2px 8px}",
                             "text/css");
    });
    server.server().Get("/app.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.appLoaded = true;", "application/javascript");
    });
    server.start();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    TemporaryDirectory folder;
    const auto info = ulvo::BundleInfo::load(ulvo::BundleInfo::locate());
    const auto plist = folder.path() / "Info.plist";
    // Every host on the loopback server: the configuration, news, XITI and
    // Spring requests it does not know are answered 404.
    const ulvo::Value hosts = ulvo::Value::dict({
        {"WZWeatherSiteHost", host},
        {"WZNewsSiteHost", host},
        {"WZConfigurationServerURL", "http://" + host + "/"},
        {"ATTagInfoSubDomain", "logc1"},
        {"ATTagInfoLogDomain", ".localhost:" + std::to_string(server.port())},
        {"SpringMeasurementDomain", "localhost:" + std::to_string(server.port())},
    });
    if (!ulvo::files::writeAtomically(
             plist, ulvo::plist::encode(ulvo::dictionaryByMerging(info.value().dictionary(), hosts))
                        .value())
             .ok()) {
        state.SkipWithError("cannot write the bundle information");
        return;
    }
    const std::string url = "http://" + host + "/?app=weatherapp";
    for (auto _ : state) {
        // A fresh home each time: nothing cached from the run before.
        TemporaryDirectory home;
        static int repetition = 0;
        const bool minimalFirst = repetition++ % 2 == 0;
        const auto launchMinimal = [&] {
            return launchOnce({std::string(BENCH_GTK_DIR) + "/bench_gtk_minimal", url});
        };
        const auto launchShell = [&] {
            return launchOnce(ulvoCommand(home.path().string(), plist.string()));
        };
        Launch minimal;
        Launch shell;
        if (minimalFirst) {
            minimal = launchMinimal();
            shell = launchShell();
        } else {
            shell = launchShell();
            minimal = launchMinimal();
        }
        for (const Launch* launch : {&minimal, &shell}) {
            if (!launch->loaded) {
                state.SkipWithError(launch->error.c_str());
                return;
            }
        }
        state.SetIterationTime(shell.seconds);
        state.counters["minimal_ms"] = minimal.seconds * 1000;
        state.counters["shell_ms"] = shell.seconds * 1000;
        state.counters["minimal_peak_rss_kb"] = static_cast<double>(minimal.peakKilobytes);
        state.counters["shell_peak_rss_kb"] = static_cast<double>(shell.peakKilobytes);
    }
}

BENCHMARK(launchSideBySide)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The children draw as the shell would on this machine (no GPU: software).
    ulvo::prepareWebKitEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
