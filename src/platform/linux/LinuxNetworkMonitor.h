// Reachability from the kernel: the internet is reachable when a default
// route (IPv4 or IPv6) goes through an interface that is up with a carrier. A
// wired or wireless interface makes it reachable directly; a mobile-broadband
// one (wwan*, ppp*, ...) adds the WWAN flag. Changes are heard on a netlink
// route socket.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NetworkMonitor.h"

namespace ulvo {

class LinuxNetworkMonitor final : public NetworkMonitor {
  public:
    enum class LinkKind { Loopback, Direct, Mobile };

    // `procRoot` and `sysRoot` stand for /proc and /sys (tests use a copy).
    explicit LinuxNetworkMonitor(std::filesystem::path procRoot = "/proc",
                                 std::filesystem::path sysRoot = "/sys");

    std::optional<ReachabilityFlags> flags(const NetworkTarget& target) const override;
    std::unique_ptr<Watch> watch(std::function<void()> changed) override;

    // The interfaces that carry a default route in /proc/net/route and
    // /proc/net/ipv6_route texts, without duplicates, in order.
    static std::vector<std::string> defaultRouteInterfaces(std::string_view ipv4Routes,
                                                           std::string_view ipv6Routes);
    static LinkKind linkKindOfInterface(std::string_view name);
    // Flags for the internet from the default-route interfaces that are up:
    // reachable when any is, with the WWAN flag when only mobile ones are.
    static ReachabilityFlags internetFlags(const std::vector<LinkKind>& upInterfaces);

  private:
    bool interfaceIsUp(const std::string& name) const;
    bool interfaceIsWireless(const std::string& name) const;
    ReachabilityFlags internetFlags() const;
    ReachabilityFlags localWiFiFlags() const;

    const std::filesystem::path procRoot_;
    const std::filesystem::path sysRoot_;
};

}  // namespace ulvo
