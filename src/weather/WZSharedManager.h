// The menu model: the three menu entries with the address each page loads,
// and the prefix of the position-search address. One shared instance per
// platform, created on first use (thread-safe).
#pragma once

#include <memory>
#include <string>

#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/Platform.h"
#include "weather/WZSiteHosts.h"

namespace ulvo {

class WZSharedManager {
  public:
    // Positions in constArray: the menu item numbers.
    static constexpr int kWeatherItem = 0;
    static constexpr int kFavoritesItem = 1;
    static constexpr int kNewsItem = 2;

    static std::shared_ptr<WZSharedManager> sharedManager(Platform& platform);

    explicit WZSharedManager(const WZSiteHosts& hosts);

    // Three dictionaries with "title", "url", "image" and "type".
    const Value& constArray() const { return constArray_; }
    std::string searchLink() const EXCLUDES(mutex_);
    void setSearchLink(std::string link) EXCLUDES(mutex_);

  private:
    const Value constArray_;
    mutable Mutex mutex_;
    std::string searchLink_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
