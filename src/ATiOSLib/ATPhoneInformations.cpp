/*
 * Collects the device, network and bundle facts a hit reports into an ordered list of key/value
 * pairs. Every value goes through one helper that drops empty strings, so the order of the add
 * calls is the order of the output.
 */
#include "ATiOSLib/ATPhoneInformations.h"

#include <algorithm>
#include <cctype>

#include "ATiOSLib/ATReachability.h"
#include "ATiOSLib/ATServices.h"
#include "ATiOSLib/ATTools.h"

namespace ulvo {

namespace {
// Lower-cases byte by byte; passing each char as unsigned char keeps std::tolower defined for
// bytes above 127.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

ATPhoneInformations::Parameters ATPhoneInformations::iPhoneInformationDictionary(
    const ATServices& services) {
    const DeviceInfo& device = *services.device;
    Parameters parameters;
    // Empty values are skipped, but "mfmd" and "os" always carry text because of their brackets,
    // even when the device strings are empty.
    const auto add = [&](const char* key, std::string value) {
        if (!value.empty()) parameters.emplace_back(key, std::move(value));
    };
    add("lng", ATTools::removeSpaces(device.localeIdentifier()));
    add("mfmd", "[apple]-[" + lowerCased(device.machineName()) + "]");
    add("os",
        "[" + ATTools::removeSpaces(device.systemName()) + "]-[" + device.systemVersion() + "]");
    // A fresh internet reachability object is queried on each call; when the network is not
    // reachable, "cn" is left out.
    switch (
        ATReachability::reachabilityForInternetConnection(services)->currentReachabilityStatus()) {
        case ATReachability::ReachableViaWiFi:
            add("cn", "wifi");
            break;
        case ATReachability::ReachableViaWWAN:
            add("cn", "gsm");
            break;
        case ATReachability::NotReachable:
            break;
    }
    const BundleInfo& bundle = *services.bundle;
    // Only a short version stored as a string yields "apvr"; a missing entry or another type skips
    // it.
    if (const auto* version = bundle.objectForKey(BundleInfo::kShortVersion).asString()) {
        add("apvr", "[" + *version + "]");
    }
    add("apid", bundle.string(BundleInfo::kIdentifier));
    const ScreenSize screen = device.screenSize();
    // Pixel size is points times scale, truncated to int: 375 by 667 at scale 2 gives "750x1334".
    add("r", std::to_string(static_cast<int>(screen.width * screen.scale)) + "x" +
                 std::to_string(static_cast<int>(screen.height * screen.scale)));
    return parameters;
}

}  // namespace ulvo
