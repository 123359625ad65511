/*
 * Computes reachability from the kernel's route tables under /proc and the interface state under
 * /sys, reading them fresh on each call. flags sends loopback targets straight to a local answer,
 * IPv4 link-local addresses to the wireless check, and everything else to the default-route check,
 * which classifies the up interfaces by name. watch binds a netlink route socket and hands it to
 * NetlinkWatch, whose thread calls the callback after each burst of messages; destroying the watch
 * signals its eventfd and joins the thread.
 */
#include "platform/linux/LinuxNetworkMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

// Bits of the Flags column in the route tables.
constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

// Splits on runs of spaces and tabs, never yielding empty fields: "eth0\t0000  01" gives three.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// Text that does not parse leaves 0, so a garbled flags field reads as not up.
unsigned long hexNumber(std::string_view text) {
    unsigned long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// Empty text is not all zeros, so a missing field never looks like a default route.
bool allZeros(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

std::string readText(const std::filesystem::path& path) {
    auto text = files::read(path);
    return text.hasValue() ? std::move(text).value() : std::string();
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
  public:
    // -1 means nothing is owned.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Listens on a netlink route socket on its own thread; an eventfd stops it.
class NetlinkWatch final : public NetworkMonitor::Watch {
  public:
    NetlinkWatch(int socket, std::function<void()> changed)
        : socket_(socket), stop_(::eventfd(0, EFD_CLOEXEC)), changed_(std::move(changed)) {
        // Started last, in the body, so every member the thread reads is already built.
        thread_ = std::thread([this] { run(); });
    }
    ~NetlinkWatch() override {
        // Writing to the eventfd wakes the poll in run; the join then waits for run to return
        // before the members are destroyed.
        const std::uint64_t one = 1;
        if (::write(stop_.get(), &one, sizeof one) < 0) {
            // The thread polls the eventfd only; without it the join would hang.
            Log::write("network monitor: cannot signal the watch to stop");
        }
        thread_.join();
    }

  private:
    void run() {
        char buffer[8192];
        while (true) {
            // Rebuilt each turn because poll writes the revents fields.
            pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            // A timeout of -1 waits indefinitely; any error other than an interrupt ends the
            // thread.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The stop signal is checked first, so queued route messages do not delay shutdown.
            if (fds[1].revents != 0) return;
            if (fds[0].revents == 0) continue;
            // Drain everything queued; one callback per wake-up is enough.
            while (::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            // Runs on the watch thread, not the caller's.
            changed_();
        }
    }

    Descriptor socket_;
    Descriptor stop_;
    std::function<void()> changed_;
    std::thread thread_;
};

}  // namespace

LinuxNetworkMonitor::LinuxNetworkMonitor(std::filesystem::path procRoot,
                                         std::filesystem::path sysRoot)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)) {}

std::vector<std::string> LinuxNetworkMonitor::defaultRouteInterfaces(std::string_view ipv4Routes,
                                                                     std::string_view ipv6Routes) {
    std::vector<std::string> names;
    // Loopback is skipped and repeats are dropped keeping first-seen order, so an interface with
    // both IPv4 and IPv6 default routes appears once.
    const auto add = [&](std::string_view name) {
        if (name == "lo") return;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    forEachLine(ipv4Routes, [&](std::string_view line) {
        const auto f = fields(line);
        // Skips short lines and the header row that names the columns.
        if (f.size() < 8 || f[0] == "Iface") return;
        const unsigned long flags = hexNumber(f[3]);
        // A default route has destination and mask zero, is up and is not a reject route; "eth0
        // 00000000 0102A8C0 0003 ..." has flags 3 with the up bit, so eth0 is added.
        if (allZeros(f[1]) && allZeros(f[7]) && (flags & kRouteUp) && !(flags & kRouteReject)) {
            add(f[0]);
        }
    });
    // Destination Prefix Source Prefix NextHop Metric RefCnt Use Flags Iface
    forEachLine(ipv6Routes, [&](std::string_view line) {
        const auto f = fields(line);
        // This table has no header; a default route has destination all zeros and prefix length
        // "00".
        if (f.size() < 10) return;
        const unsigned long flags = hexNumber(f[8]);
        if (allZeros(f[0]) && allZeros(f[1]) && (flags & kRouteUp) && !(flags & kRouteReject)) {
            add(f[9]);
        }
    });
    return names;
}

LinuxNetworkMonitor::LinkKind LinuxNetworkMonitor::linkKindOfInterface(std::string_view name) {
    if (name == "lo") return LinkKind::Loopback;
    // Matched by name prefix alone, so "wwan0" and "usb0" count as mobile while "eth0" and "wlan0"
    // count as direct.
    for (const std::string_view prefix : {"wwan", "wwp", "ppp", "rmnet", "ccmni", "usb", "wws"}) {
        if (name.substr(0, prefix.size()) == prefix) return LinkKind::Mobile;
    }
    return LinkKind::Direct;
}

ReachabilityFlags LinuxNetworkMonitor::internetFlags(const std::vector<LinkKind>& upInterfaces) {
    bool mobile = false;
    for (const LinkKind kind : upInterfaces) {
        // One direct link settles it without the WWAN flag: {Mobile, Direct} gives reachable,
        // {Mobile} gives reachable plus WWAN, and {} or {Loopback} gives 0.
        if (kind == LinkKind::Direct) return reachability::kReachable;
        if (kind == LinkKind::Mobile) mobile = true;
    }
    return mobile ? reachability::kReachable | reachability::kIsWWAN : 0;
}

bool LinuxNetworkMonitor::interfaceIsUp(const std::string& name) const {
    const auto folder = sysRoot_ / "class/net" / name;
    // "0x1003" with its newline becomes "1003", parsed up to the newline as 0x1003, which has the
    // up bit; a missing file reads as down.
    std::string flags = readText(folder / "flags");  // "0x1003"
    if (flags.starts_with("0x")) flags.erase(0, 2);
    if (!(hexNumber(flags) & IFF_UP)) return false;
    // Up with a carrier. Links that do not track their state (ppp, tun)
    // say "unknown"; their carrier tells.
    const std::string state = readText(folder / "operstate");
    // starts_with tolerates the trailing newline of the sysfs file.
    if (state.starts_with("up")) return true;
    return state.starts_with("unknown") && readText(folder / "carrier").starts_with("1");
}

bool LinuxNetworkMonitor::interfaceIsWireless(const std::string& name) const {
    std::error_code ec;
    // Only wireless interfaces have this subfolder; an error counts as not wireless.
    return std::filesystem::exists(sysRoot_ / "class/net" / name / "wireless", ec);
}

ReachabilityFlags LinuxNetworkMonitor::internetFlags() const {
    std::vector<LinkKind> up;
    for (const auto& name : defaultRouteInterfaces(readText(procRoot_ / "net/route"),
                                                   readText(procRoot_ / "net/ipv6_route"))) {
        if (interfaceIsUp(name)) up.push_back(linkKindOfInterface(name));
    }
    return internetFlags(up);
}

ReachabilityFlags LinuxNetworkMonitor::localWiFiFlags() const {
    std::error_code ec;
    // A folder that cannot be listed yields no entries and so 0; the first wireless interface that
    // is up is enough.
    for (const auto& entry : std::filesystem::directory_iterator(sysRoot_ / "class/net", ec)) {
        const std::string name = entry.path().filename().string();
        if (interfaceIsWireless(name) && interfaceIsUp(name)) {
            return reachability::kReachable | reachability::kIsDirect;
        }
    }
    return 0;
}

std::optional<ReachabilityFlags> LinuxNetworkMonitor::flags(const NetworkTarget& target) const {
    constexpr std::uint32_t kLinkLocal = 0xA9FE0000;  // 169.254.0.0/16
    // Names count as loopback when they are "localhost", "::1" or begin with "127.".
    const bool loopbackName = target.hostName == "localhost" ||
                              target.hostName.starts_with("127.") || target.hostName == "::1";
    const bool loopbackAddress = target.ipv4 && (*target.ipv4 >> 24) == 127;
    if (loopbackName || loopbackAddress) {
        return reachability::kReachable | reachability::kIsLocalAddress | reachability::kIsDirect;
    }
    // Link-local targets are answered from the wireless interfaces alone, not from the default
    // routes.
    if (target.ipv4 && (*target.ipv4 & 0xFFFF0000) == kLinkLocal) return localWiFiFlags();
    return internetFlags();
}

std::unique_ptr<NetworkMonitor::Watch> LinuxNetworkMonitor::watch(std::function<void()> changed) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    // Without a socket no watch exists and the caller gets nullptr.
    if (fd < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to link, route and address changes for both IPv4 and IPv6.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR |
                        RTMGRP_IPV6_IFADDR;
    // On bind failure the descriptor is closed here, since nothing owns it yet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    // From here NetlinkWatch owns the socket and closes it.
    return std::make_unique<NetlinkWatch>(fd, std::move(changed));
}

}  // namespace ulvo
