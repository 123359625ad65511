/*
 * Sends URLs either to the settings page or to a launcher, which by default is GIO's default
 * handler, and forwards the wait at the end of a run.
 */
#include "platform/gtk/GtkApplicationServices.h"

#include <gio/gio.h>

#include "platform/Log.h"

namespace ulvo {

GtkApplicationServices::GtkApplicationServices(std::function<void()> openSettings,
                                               Launcher launcher, TerminationWait terminationWait)
    : openSettings_(std::move(openSettings)),
      launcher_(launcher ? std::move(launcher) : Launcher(&launchWithDesktop)),
      terminationWait_(std::move(terminationWait)) {}

// With no wait function given, the base class's wait is used.
void GtkApplicationServices::waitBeforeTermination(double seconds) {
    if (terminationWait_) {
        terminationWait_(seconds);
    } else {
        ApplicationServices::waitBeforeTermination(seconds);
    }
}

// This is a prefix match, so "app-settings:" followed by anything opens the settings page. It
// returns false when no settings callback was given.
bool GtkApplicationServices::openURL(const std::string& url) {
    if (url.starts_with(kAppSettingsUrl)) {
        if (!openSettings_) return false;
        openSettings_();
        return true;
    }
    return launcher_(url);
}

// Logs the reason and frees the GError when GIO fails. The result is GIO's own success flag.
bool GtkApplicationServices::launchWithDesktop(const std::string& url) {
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) {
        Log::format("openURL: {}: {}", url, error->message);
        g_error_free(error);
    }
    return launched;
}

}  // namespace ulvo
