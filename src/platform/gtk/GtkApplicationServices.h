// The application's services on the desktop: URLs go to the desktop's
// default handler for their scheme (the browser, the mail program), except
// "app-settings:", the application's own settings page. The network
// activity indicator is kept for whoever shows it. The wait at the end of a
// run is the session's (see DesktopSession). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/ApplicationServices.h"

namespace ulvo {

// The URL of the application's own settings page.
inline constexpr const char* kAppSettingsUrl = "app-settings:";

class GtkApplicationServices final : public ApplicationServices {
  public:
    using Launcher = std::function<bool(const std::string& url)>;
    using TerminationWait = std::function<void(double seconds)>;

    // `openSettings` shows the settings page; `launcher` hands other URLs to
    // the desktop (default: GIO's handler for the URL's scheme);
    // `terminationWait` waits at the end of a run (default: the full time).
    explicit GtkApplicationServices(std::function<void()> openSettings, Launcher launcher = {},
                                    TerminationWait terminationWait = {});

    bool openURL(const std::string& url) override;
    void setNetworkActivityIndicatorVisible(bool visible) override { indicator_ = visible; }
    void waitBeforeTermination(double seconds) override;
    bool isNetworkActivityIndicatorVisible() const { return indicator_; }

    // GIO's default handler; false when none takes the URL.
    static bool launchWithDesktop(const std::string& url);

  private:
    std::function<void()> openSettings_;
    Launcher launcher_;
    TerminationWait terminationWait_;
    bool indicator_ = false;
};

}  // namespace ulvo
