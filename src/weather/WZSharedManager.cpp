/*
 * Holds the menu entries, built once from the site hosts, and a search link guarded by a mutex.
 * sharedManager creates the instance through the platform, with hosts read from the bundle.
 */
#include "weather/WZSharedManager.h"

namespace ulvo {

namespace {

Value menuEntries(const WZSiteHosts& hosts) {
    // Every entry has the same four keys; only the news entry has type "feed".
    const auto entry = [](const char* title, std::string url, const char* image, const char* type) {
        return Value::dict(
            {{"title", title}, {"url", std::move(url)}, {"image", image}, {"type", type}});
    };
    // The start page is named under its "www." host; the weather page
    // rewrites it to the site base on its first load.
    return Value::list({
        entry("Værvarsel", hosts.wwwSiteBaseUrl() + "?app=weatherapp", "home", "website"),
        entry("Favoritter", hosts.siteBaseUrl() + "/favorites?app=weatherapp", "fav", "website"),
        entry("Værnyheter",
              "http://" + hosts.newsSite +
                  "/rss/create.php?categories=&keywords=403&limit=20&insiderimage=1",
              "news", "feed"),
    });
}

}  // namespace

std::shared_ptr<WZSharedManager> WZSharedManager::sharedManager(Platform& platform) {
    return platform.shared<WZSharedManager>([&platform] {
        return std::make_shared<WZSharedManager>(WZSiteHosts::fromBundle(platform.bundle()));
    });
}

// constArray_ is fixed at construction, so only searchLink_ needs the mutex.
WZSharedManager::WZSharedManager(const WZSiteHosts& hosts)
    : constArray_(menuEntries(hosts)),
      searchLink_(hosts.siteBaseUrl() + "/search/gps/?app=weatherapp&q=") {}

std::string WZSharedManager::searchLink() const {
    // Returns a copy taken under the lock, so a concurrent setSearchLink never yields a
    // half-written string.
    const MutexLock lock(mutex_);
    return searchLink_;
}

void WZSharedManager::setSearchLink(std::string link) {
    const MutexLock lock(mutex_);
    searchLink_ = std::move(link);
}

}  // namespace ulvo
