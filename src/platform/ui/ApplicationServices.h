// What the application object of the platform offers the pages: handing a
// URL to the system (leaving the application), the network activity
// indicator, and the wait at the end of a run. Main thread only.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace ulvo {

// Opening this URL shows the application's own page of the system settings
// (on the desktop: the application's settings).
inline constexpr const char* kApplicationSettingsURL = "app-settings:";

class ApplicationServices {
  public:
    virtual ~ApplicationServices() = default;
    // Opens `url` outside the application (the app store, the settings page).
    virtual bool openURL(const std::string& url) = 0;
    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;
    // The wait after the application's last event, before the run ends, so
    // that the tracking adapters can hand it on: `seconds` on a phone (and
    // headless). A host whose user is waiting for the end (a closed desktop
    // window) may end it sooner.
    virtual void waitBeforeTermination(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

}  // namespace ulvo
