/*
 * Reports whether a host or address can be reached and, on request, watches for changes. The
 * factories build each instance inside a shared_ptr, which startNotifier needs for weak_from_this.
 * The network monitor's watch calls back on its own thread, and the callback is posted to the main
 * queue. There, reachabilityChanged compares fresh flags with those saved by startNotifier and
 * posts a notification only when they differ. stopNotifier, which the destructor also runs, drops
 * the watch. Status queries read the flags directly and need no watch.
 */
#include "ATiOSLib/ATReachability.h"

#include "ATiOSLib/ATException.h"
#include "platform/NotificationCenter.h"

namespace ulvo {

namespace {
constexpr std::uint32_t kAnyAddress = 0;                 // 0.0.0.0
constexpr std::uint32_t kLinkLocalNetwork = 0xA9FE0000;  // 169.254.0.0
}  // namespace

ATReachability::ATReachability(const ATServices& services, NetworkTarget target,
                               bool alwaysReturnLocalWiFiStatus)
    : mainQueue_(services.mainQueue),
      notifications_(services.notifications),
      alwaysReturnLocalWiFiStatus_(alwaysReturnLocalWiFiStatus),
      reachabilityRef_(std::make_unique<Handle>(Handle{services.network, std::move(target)})) {}

ATReachability::~ATReachability() {
    stopNotifier();
}

std::shared_ptr<ATReachability> ATReachability::reachabilityWithHostName(
    const std::string& hostName, const ATServices& services) {
    // A host target carries no address, while the address targets below carry an empty host name.
    return std::shared_ptr<ATReachability>(
        new ATReachability(services, NetworkTarget{hostName, std::nullopt}, false));
}

std::shared_ptr<ATReachability> ATReachability::reachabilityWithAddress(
    std::uint32_t ipv4, const ATServices& services) {
    return std::shared_ptr<ATReachability>(
        new ATReachability(services, NetworkTarget{{}, ipv4}, false));
}

std::shared_ptr<ATReachability> ATReachability::reachabilityForInternetConnection(
    const ATServices& services) {
    return reachabilityWithAddress(kAnyAddress, services);
}

std::shared_ptr<ATReachability> ATReachability::reachabilityForLocalWiFi(
    const ATServices& services) {
    // Only this factory sets the local WiFi flag, so its status comes from
    // localWiFiStatusForFlags.
    return std::shared_ptr<ATReachability>(
        new ATReachability(services, NetworkTarget{{}, kLinkLocalNetwork}, true));
}

bool ATReachability::startNotifier() {
    const MutexLock lock(mutex_);
    // A second call while already watching keeps the existing watch and reports success.
    if (watch_) return true;
    // The baseline is taken before watching starts, so the first callback is compared against the
    // state at start.
    lastFlags_ = currentFlags();
    // The monitor calls back on its own thread; the change is handled on the
    // main queue, and only while this object lives.
    std::weak_ptr<ATReachability> weak = weak_from_this();
    MainQueue& mainQueue = *mainQueue_;
    watch_ = reachabilityRef_->monitor->watch([weak, &mainQueue] {
        mainQueue.post([weak] {
            if (const auto self = weak.lock()) self->reachabilityChanged();
        });
    });
    // A monitor that returns no watch makes this false and leaves the notifier stopped.
    return watch_ != nullptr;
}

void ATReachability::stopNotifier() {
    std::unique_ptr<NetworkMonitor::Watch> watch;
    {
        const MutexLock lock(mutex_);
        watch = std::move(watch_);
    }
    watch.reset();  // joins the monitor's thread outside the lock
}

void ATReachability::reachabilityChanged() {
    // Flags are read before taking the lock, so the monitor query runs unlocked.
    const auto flags = currentFlags();
    {
        const MutexLock lock(mutex_);
        // A callback already queued when stopNotifier ran finds watch_ empty and is dropped; an
        // unchanged state sends nothing.
        if (!watch_ || flags == lastFlags_) return;
        lastFlags_ = flags;
    }
    // The post happens outside the lock, so observers may call back into this object.
    notifications_->post(kNetworkReachabilityChangedNotification, this);
}

std::optional<ReachabilityFlags> ATReachability::currentFlags() const {
    return reachabilityRef_->monitor->flags(reachabilityRef_->target);
}

ATReachability::NetworkStatus ATReachability::currentReachabilityStatus() const {
    if (!reachabilityRef_) {
        throw ATException(kNSInternalInconsistencyException,
                          "currentNetworkStatus called with NULL SCNetworkReachabilityRef");
    }
    // Unreadable flags count as zero, which maps to NotReachable in both mappings.
    const ReachabilityFlags flags = currentFlags().value_or(0);
    return alwaysReturnLocalWiFiStatus_ ? localWiFiStatusForFlags(flags)
                                        : networkStatusForFlags(flags);
}

bool ATReachability::connectionRequired() const {
    if (!reachabilityRef_) {
        throw ATException(kNSInternalInconsistencyException,
                          "connectionRequired called with NULL reachabilityRef");
    }
    const auto flags = currentFlags();
    // When no flags can be read, no connection is reported as required.
    return flags && (*flags & reachability::kConnectionRequired);
}

ATReachability::NetworkStatus ATReachability::networkStatusForFlags(ReachabilityFlags flags) {
    using namespace reachability;
    if (!(flags & kReachable)) return NotReachable;
    // For example, reachable with connection required and on-traffic but no intervention gives
    // ReachableViaWiFi. Connection required without on-demand or on-traffic stays NotReachable. A
    // WWAN flag on a reachable target overrides both to ReachableViaWWAN.
    NetworkStatus status = NotReachable;
    if (!(flags & kConnectionRequired)) status = ReachableViaWiFi;
    if ((flags & kConnectionOnDemand) || (flags & kConnectionOnTraffic)) {
        if (!(flags & kInterventionRequired)) status = ReachableViaWiFi;
    }
    if (flags & kIsWWAN) status = ReachableViaWWAN;
    return status;
}

ATReachability::NetworkStatus ATReachability::localWiFiStatusForFlags(ReachabilityFlags flags) {
    using namespace reachability;
    // Both reachable and direct must be set; reachable alone counts as NotReachable.
    return (flags & kReachable) && (flags & kIsDirect) ? ReachableViaWiFi : NotReachable;
}

}  // namespace ulvo
