// What the application object of the platform offers the pages: handing a
// URL to the system (leaving the application) and the network activity
// indicator. Main thread only.
#pragma once

#include <string>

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
};

}  // namespace ulvo
