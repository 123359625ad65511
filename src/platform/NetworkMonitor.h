// Whether a network target can be reached, and through which kind of link,
// in the platform's reachability-flag vocabulary; and a way to hear that the
// links or routes changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ulvo {

using ReachabilityFlags = std::uint32_t;

// The flag bits, numbered as the phone platform numbers them.
namespace reachability {
inline constexpr ReachabilityFlags kTransientConnection = 1u << 0;
inline constexpr ReachabilityFlags kReachable = 1u << 1;
inline constexpr ReachabilityFlags kConnectionRequired = 1u << 2;
inline constexpr ReachabilityFlags kConnectionOnTraffic = 1u << 3;
inline constexpr ReachabilityFlags kInterventionRequired = 1u << 4;
inline constexpr ReachabilityFlags kConnectionOnDemand = 1u << 5;
inline constexpr ReachabilityFlags kIsLocalAddress = 1u << 16;
inline constexpr ReachabilityFlags kIsDirect = 1u << 17;
inline constexpr ReachabilityFlags kIsWWAN = 1u << 18;
}  // namespace reachability

// A host name, or an IPv4 address in host byte order (0.0.0.0 stands for
// "the internet", 169.254.0.0 for the local link).
struct NetworkTarget {
    std::string hostName;
    std::optional<std::uint32_t> ipv4;
};

class NetworkMonitor {
  public:
    // Ends the watch when destroyed; after the destructor returns the
    // callback does not run again.
    class Watch {
      public:
        virtual ~Watch() = default;
    };

    virtual ~NetworkMonitor() = default;

    // The flags for the target now; nullopt when they cannot be read.
    // Thread-safe; does not block on the network.
    virtual std::optional<ReachabilityFlags> flags(const NetworkTarget& target) const = 0;
    // Calls `changed` on a thread of the monitor whenever links or routes may
    // have changed. Nullptr when changes cannot be watched.
    virtual std::unique_ptr<Watch> watch(std::function<void()> changed) = 0;
};

}  // namespace ulvo
