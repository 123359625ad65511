// Whether the network can be reached, and through which kind of link, with
// a notifier that posts "kNetworkReachabilityChangedNotification" (the
// reachability object as its sender) on the main queue when that changes.
// The flags come from the network monitor of the tag's services.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ATiOSLib/ATServices.h"
#include "base/Mutex.h"
#include "platform/MainQueue.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"

namespace ulvo {

class ATReachability : public std::enable_shared_from_this<ATReachability> {
  public:
    enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static constexpr const char* kNetworkReachabilityChangedNotification =
        "kNetworkReachabilityChangedNotification";

    static std::shared_ptr<ATReachability> reachabilityWithHostName(const std::string& hostName,
                                                                    const ATServices& services);
    // `ipv4` in host byte order.
    static std::shared_ptr<ATReachability> reachabilityWithAddress(std::uint32_t ipv4,
                                                                   const ATServices& services);
    // The address 0.0.0.0.
    static std::shared_ptr<ATReachability> reachabilityForInternetConnection(
        const ATServices& services);
    // The link-local network 169.254.0.0, answered with the local Wi-Fi
    // status.
    static std::shared_ptr<ATReachability> reachabilityForLocalWiFi(const ATServices& services);

    ~ATReachability();
    ATReachability(const ATReachability&) = delete;
    ATReachability& operator=(const ATReachability&) = delete;

    // Starts watching; false when changes cannot be heard.
    bool startNotifier() EXCLUDES(mutex_);
    void stopNotifier() EXCLUDES(mutex_);
    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;

    static NetworkStatus networkStatusForFlags(ReachabilityFlags flags);
    static NetworkStatus localWiFiStatusForFlags(ReachabilityFlags flags);

  private:
    struct Handle {
        std::shared_ptr<NetworkMonitor> monitor;
        NetworkTarget target;
    };
    ATReachability(const ATServices& services, NetworkTarget target,
                   bool alwaysReturnLocalWiFiStatus);
    std::optional<ReachabilityFlags> currentFlags() const;
    // Runs on the main queue after the monitor heard a change.
    void reachabilityChanged() EXCLUDES(mutex_);

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<NotificationCenter> notifications_;
    const bool alwaysReturnLocalWiFiStatus_;
    std::unique_ptr<Handle> reachabilityRef_;
    Mutex mutex_;
    std::unique_ptr<NetworkMonitor::Watch> watch_ GUARDED_BY(mutex_);
    std::optional<ReachabilityFlags> lastFlags_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
