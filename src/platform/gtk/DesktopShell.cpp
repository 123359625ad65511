#include "platform/gtk/DesktopShell.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Log.h"
#include "platform/gtk/DesktopControl.h"
#include "platform/gtk/DesktopSession.h"
#include "platform/gtk/GlibMainQueue.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/WebKitEnvironment.h"

namespace ulvo {

namespace {

// Time for the first page to be painted after its load finished.
constexpr guint kPaintDelayMs = 400;
// The main thread's arena and one for all the other threads.
constexpr int kMallocArenas = 2;

struct Run {
    const DesktopOptions* options = nullptr;
    const std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>* makeApp = nullptr;
    GtkApplication* application = nullptr;
    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<DesktopControl> control;
    bool screenshotTaken = false;
    int exitCode = 0;
    // Timers of this run, removed when it ends.
    guint screenshotTimer = 0;
    guint quitTimer = 0;

    void removeTimers() {
        if (screenshotTimer) g_source_remove(screenshotTimer);
        if (quitTimer) g_source_remove(quitTimer);
        screenshotTimer = quitTimer = 0;
    }

    void takeScreenshot() {
        if (screenshotTaken || !options->screenshot || !session) return;
        screenshotTaken = true;
        session->syncNow();
        if (session->saveWindowScreenshot(*options->screenshot)) {
            std::printf("screenshot: %s\n", options->screenshot->c_str());
        } else {
            std::fprintf(stderr, "ulvo: could not save a screenshot to %s\n",
                         options->screenshot->c_str());
        }
        std::fflush(stdout);
    }

    void quit() {
        takeScreenshot();
        if (session) session->terminate();
        g_application_quit(G_APPLICATION(application));
    }

    // Quits from the main loop, after the listener that asks has returned.
    void quitSoon(guint delayMs) {
        if (quitTimer) g_source_remove(quitTimer);
        quitTimer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, delayMs,
            [](gpointer data) {
                auto* run = static_cast<Run*>(data);
                run->quitTimer = 0;
                run->quit();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    void activate() {
        if (session) return;
        session = std::make_unique<DesktopSession>(*options, application);
        session->setPageLoadedListener([this](GtkWebView& view) {
            if (session->pagesLoaded() != 1) return;
            Log::format("desktop: page loaded {}", view.url());
            if (options->exitWhenLoaded) {
                std::printf("loaded %s\n", view.url().c_str());
                std::fflush(stdout);
            }
            if (!options->screenshot) {
                if (options->exitWhenLoaded) quitSoon(0);
                return;
            }
            screenshotTimer = g_timeout_add_full(
                G_PRIORITY_DEFAULT, kPaintDelayMs,
                [](gpointer data) {
                    auto* run = static_cast<Run*>(data);
                    run->screenshotTimer = 0;
                    run->takeScreenshot();
                    if (run->options->exitWhenLoaded) run->quit();
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
        });
        session->setClosedListener([this] { takeScreenshot(); });
        if (options->controlSocket) {
            control = std::make_unique<DesktopControl>(*session, *options->controlSocket,
                                                       options->commands);
            if (!control->listening()) {
                std::fprintf(stderr, "ulvo: --control-socket: %s\n", control->error().c_str());
                exitCode = kExitControlSocket;
                g_application_quit(G_APPLICATION(application));
                return;
            }
        }
        g_application_hold(G_APPLICATION(application));
        const bool launched = session->launch(*makeApp);
        g_application_release(G_APPLICATION(application));
        if (!launched) {
            std::fprintf(stderr, "ulvo: the application made no window\n");
            exitCode = kExitLaunchFailed;
            g_application_quit(G_APPLICATION(application));
            return;
        }
        if (options->quitAfterSeconds) {
            quitSoon(static_cast<guint>(*options->quitAfterSeconds * 1000));
        }
    }
};

// The process's peak resident memory (VmHWM), as "peak-rss-kb N".
void printPeakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            std::printf("peak-rss-kb %ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
        }
    }
    std::fflush(stdout);
}

// The bundle's identifier, or the app's own when the bundle does not say.
std::string applicationIdentifier(const std::filesystem::path& infoPlist) {
    const auto bundle = BundleInfo::load(BundleInfo::locate(infoPlist));
    return bundle.hasValue() ? bundle.value().identifier()
                             : std::string(BundleInfo::kDefaultIdentifier);
}

}  // namespace

bool desktopDisplayAvailable() {
    prepareWebKitEnvironment();
    return gtk_init_check();
}

int runDesktopShell(int argc, char** argv, const DesktopOptions& options,
                    const std::function<std::shared_ptr<ApplicationDelegate>(Platform&)>& makeApp) {
    // Before any thread starts: the window's threads (ours for HTTP, hits,
    // measurements and file syncs; GLib's, GTK's and WebKit's) share one
    // malloc arena beside the main thread's, where each would otherwise get
    // its own with its own part-used pages (some 600 KB at the launch's
    // peak). None of them allocates enough to contend for it.
    mallopt(M_ARENA_MAX, kMallocArenas);
    // The bundle identifier names the installed desktop entry; as the
    // program name (X11 WM_CLASS, set when the display opens) and the
    // application id (Wayland app_id) it lets the desktop match the window
    // to that entry and its icon.
    const std::string applicationId = applicationIdentifier(options.infoPlist);
    g_set_prgname(applicationId.c_str());
    if (!desktopDisplayAvailable()) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return kExitNoDisplay;
    }
    Run run;
    run.options = &options;
    run.makeApp = &makeApp;
    // Several runs at once (tests, a person beside a smoke test) are fine.
    run.application = gtk_application_new(
        g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str() : nullptr,
        G_APPLICATION_NON_UNIQUE);
    connectSignal<void()>(run.application, "activate", [&run] { run.activate(); });
    // The caller has read the command line; GApplication sees only the name.
    char* programOnly[] = {argc > 0 ? argv[0] : const_cast<char*>("ulvo"), nullptr};
    const int status = g_application_run(G_APPLICATION(run.application), 1, programOnly);
    run.takeScreenshot();
    run.removeTimers();
    run.control.reset();
    run.session.reset();
    g_object_unref(run.application);
    if (options.exitWhenLoaded) printPeakMemory();
    return run.exitCode != 0 ? run.exitCode : status;
}

}  // namespace ulvo
