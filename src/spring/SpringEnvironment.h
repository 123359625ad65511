// What Spring reads from the device and from the platform's web view, as
// one injected value (tests and tools give their own). On Linux there is no
// advertising identifier and apps cannot see the hardware address; the
// vendor identifier is a random identifier made once per app home.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/AppHome.h"

namespace ulvo {

struct SpringEnvironment {
    // A plain desktop WebKit user agent, for hosts without a web view.
    static constexpr const char* kDesktopWebKitUserAgent =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.0 Safari/605.1.15";

    std::string systemName;
    std::string systemVersion;
    std::optional<std::string> advertisingIdentifier;
    std::optional<std::string> vendorIdentifier;
    std::optional<std::string> macAddress;
    // The web view's "navigator.userAgent"; may throw when there is none.
    std::function<std::string()> webViewUserAgent;

    // The running Linux system (uname), the app home's vendor identifier and
    // the desktop WebKit user agent.
    static SpringEnvironment linuxDefaults(const AppHome& home);
    // The per-install vendor identifier kept in the app home, made on first
    // use; absent when it can be neither read nor stored.
    static std::optional<std::string> vendorIdentifierIn(const AppHome& home);
};

}  // namespace ulvo
