#include "weather/WZSiteHosts.h"

namespace ulvo {

WZSiteHosts WZSiteHosts::fromBundle(const BundleInfo& bundle) {
    WZSiteHosts hosts;
    const auto read = [&bundle](const char* key, std::string& host) {
        const std::string value = bundle.string(key);
        // An empty bundle value keeps the default instead of clearing it.
        if (!value.empty()) host = value;
    };
    read(kWeatherSiteKey, hosts.weatherSite);
    read(kNewsSiteKey, hosts.newsSite);
    read(kAppStoreKey, hosts.appStore);
    read(kEmbedKey, hosts.embed);
    read(kEmbedPlatformKey, hosts.embedPlatform);
    // The site base is the host without its "www." label.
    if (hosts.weatherSite.starts_with("www.")) hosts.weatherSite.erase(0, 4);
    return hosts;
}

}  // namespace ulvo
