// The hosts the pages are built on, from the bundle information: the weather
// site (kept without "www."), the news site, the app store and the two hosts
// of the embed pages that may load inside a weather page.
#pragma once

#include <string>

#include "platform/BundleInfo.h"

namespace ulvo {

struct WZSiteHosts {
    static constexpr const char* kWeatherSiteKey = "WZWeatherSiteHost";
    static constexpr const char* kNewsSiteKey = "WZNewsSiteHost";
    static constexpr const char* kAppStoreKey = "WZAppStoreHost";
    static constexpr const char* kEmbedKey = "WZEmbedHost";
    static constexpr const char* kEmbedPlatformKey = "WZEmbedPlatformHost";

    std::string weatherSite = "ulvo.no";
    std::string newsSite = "www.wz.no";
    std::string appStore = "itunes.apple.com";
    std::string embed = "twitter.com";
    std::string embedPlatform = "platform.twitter.com";

    // The hosts the bundle names; the defaults above for the others.
    static WZSiteHosts fromBundle(const BundleInfo& bundle);

    // "http://" and the weather site: no "www.", no trailing slash.
    std::string siteBaseUrl() const { return "http://" + weatherSite; }
    // The same under the "www." host name.
    std::string wwwSiteBaseUrl() const { return "http://www." + weatherSite; }
    // Links starting with this go to the system when they name an app.
    std::string appStorePrefix() const { return "http://" + appStore + "/"; }
};

}  // namespace ulvo
