/*
 * Checks three things: how reachability flags map to network statuses, how the Linux monitor
 * derives flags from a fake /proc and /sys tree, and how the reachability notifier reports
 * changes. The first test runs a table of flag sets through networkStatusForFlags and
 * localWiFiStatusForFlags. FakeKernel writes route tables and interface files under a temporary
 * root and builds a LinuxNetworkMonitor over that root. The notifier test drives the test bed's
 * FixedNetworkMonitor and runs the main queue by hand, so it can see when notifications are
 * posted.
 */
#include "ATiOSLib/ATReachability.h"

#include <gtest/gtest.h>

#include "XitiTestBed.h"
#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/LinuxNetworkMonitor.h"

namespace ulvo {
namespace {

using namespace reachability;

TEST(ATReachabilityFlags, NetworkStatusFollowsThePlatformRules) {
    // In these rows, kReachable alone means WiFi, and kIsWWAN with kReachable always means WWAN.
    // kConnectionRequired blocks reachability unless the connection comes on demand or on traffic,
    // and kInterventionRequired blocks it even then.
    const struct {
        ReachabilityFlags flags;
        ATReachability::NetworkStatus status;
    } cases[] = {
        {0, ATReachability::NotReachable},
        {kIsWWAN, ATReachability::NotReachable},
        {kReachable, ATReachability::ReachableViaWiFi},
        {kReachable | kConnectionRequired, ATReachability::NotReachable},
        {kReachable | kConnectionRequired | kConnectionOnDemand, ATReachability::ReachableViaWiFi},
        {kReachable | kConnectionRequired | kConnectionOnTraffic, ATReachability::ReachableViaWiFi},
        {kReachable | kConnectionRequired | kConnectionOnTraffic | kInterventionRequired,
         ATReachability::NotReachable},
        {kReachable | kIsWWAN, ATReachability::ReachableViaWWAN},
        {kReachable | kConnectionRequired | kIsWWAN, ATReachability::ReachableViaWWAN},
    };
    for (const auto& c : cases) {
        // Streams the flags into the failure message, so a failing row names its flag set.
        EXPECT_EQ(ATReachability::networkStatusForFlags(c.flags), c.status) << c.flags;
    }
    // Local WiFi needs both kReachable and kIsDirect; either one alone gives NotReachable.
    EXPECT_EQ(ATReachability::localWiFiStatusForFlags(kReachable | kIsDirect),
              ATReachability::ReachableViaWiFi);
    EXPECT_EQ(ATReachability::localWiFiStatusForFlags(kReachable), ATReachability::NotReachable);
    EXPECT_EQ(ATReachability::localWiFiStatusForFlags(kIsDirect), ATReachability::NotReachable);
}

// A copy of /proc and /sys with the routes and interfaces a test gives.
class FakeKernel {
  public:
    // Each call overwrites the whole IPv4 route table, so a later call must repeat every route it
    // wants to keep.
    void route(const std::string& ipv4Routes) { write("proc/net/route", ipv4Routes); }
    // Carrier follows operstate: "0" only for "down", "1" otherwise. Calling again with the same
    // name rewrites the files, which is how the route test moves eth0 from down to up.
    void interface(const std::string& name, const std::string& operstate, bool wireless = false) {
        write("sys/class/net/" + name + "/flags", "0x1003\n");
        write("sys/class/net/" + name + "/operstate", operstate + "\n");
        write("sys/class/net/" + name + "/carrier", operstate == "down" ? "0\n" : "1\n");
        // Only ever created, never removed: a later call with wireless false leaves the directory
        // in place.
        if (wireless)
            std::filesystem::create_directories(root_.path() / "sys/class/net" / name / "wireless");
    }
    // The tests take a new monitor for each query after they change the files.
    LinuxNetworkMonitor monitor() const {
        return LinuxNetworkMonitor(root_.path() / "proc", root_.path() / "sys");
    }

  private:
    // A failed ASSERT_TRUE here returns only from this helper. The calling test goes on running,
    // though gtest marks it failed.
    void write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(files::writeAtomically(root_.path() / path, text).ok());
    }
    test::TemporaryDirectory root_;
};

// The header row; every route text in these tests puts it before the data rows.
constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(LinuxNetworkMonitor, DefaultRouteThroughAnInterfaceThatIsUp) {
    // An empty host with address 0 is the target used here for the internet as a whole.
    const NetworkTarget internet{{}, 0};
    FakeKernel kernel;
    // wlan0 carries only a route whose destination is not all zeros, so there is no default route
    // yet.
    kernel.route(std::string(kRouteHeader) +
                 "wlan0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    kernel.interface("wlan0", "up", /*wireless=*/true);
    EXPECT_EQ(kernel.monitor().flags(internet), 0u);  // no default route
    // A target given by address reaches kReachable | kIsDirect through the up, wireless wlan0,
    // even with no default route.
    EXPECT_EQ(kernel.monitor().flags(NetworkTarget{{}, 0xA9FE0000}), kReachable | kIsDirect);

    // A default route (all-zero destination and mask) through wwan0. Its operstate is "unknown",
    // yet the internet is still reachable, over WWAN.
    kernel.route(std::string(kRouteHeader) +
                 "wwan0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    kernel.interface("wwan0", "unknown");
    EXPECT_EQ(kernel.monitor().flags(internet), kReachable | kIsWWAN);

    // Two default routes: wwan0 with metric 0 and eth0 with metric 100. While eth0 is down the
    // result stays WWAN. Once eth0 is up it is plain kReachable, so the up eth0 route is used
    // despite its higher metric.
    kernel.route(std::string(kRouteHeader) +
                 "wwan0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                 "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    kernel.interface("eth0", "down");
    EXPECT_EQ(kernel.monitor().flags(internet), kReachable | kIsWWAN);
    kernel.interface("eth0", "up");
    EXPECT_EQ(kernel.monitor().flags(internet), kReachable);
    // A target given by host name alone, with no address, adds the local-address and direct flags.
    EXPECT_EQ(kernel.monitor().flags(NetworkTarget{"localhost", std::nullopt}),
              kReachable | kIsLocalAddress | kIsDirect);
}

TEST(LinuxNetworkMonitor, ParsesBothRouteTables) {
    // Rows in the kernel's ipv6_route layout, with the device name last. Both have all-zero
    // destinations, yet only ppp0 is expected in the result.
    const std::string ipv6 =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 ppp0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n";
    // IPv4 interfaces come before IPv6 ones in the result: eth1, then ppp0.
    EXPECT_EQ(LinuxNetworkMonitor::defaultRouteInterfaces(
                  std::string(kRouteHeader) +
                      "eth1\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                  ipv6),
              (std::vector<std::string>{"eth1", "ppp0"}));
    // The kind is judged from the interface name alone, the only argument.
    EXPECT_EQ(LinuxNetworkMonitor::linkKindOfInterface("ppp0"),
              LinuxNetworkMonitor::LinkKind::Mobile);
    EXPECT_EQ(LinuxNetworkMonitor::linkKindOfInterface("wlp3s0"),
              LinuxNetworkMonitor::LinkKind::Direct);
}

TEST(ATReachabilityNotifier, PostsChangesOnTheMainQueue) {
    test::XitiTestBed bed;
    // FixedNetworkMonitor starts at kReachable, so the first status read is WiFi.
    const auto reachability =
        ATReachability::reachabilityForInternetConnection(ATServices::of(bed.platform()));
    // Records each notification's object, to check that the reachability instance itself is the
    // sender.
    std::vector<const void*> senders;
    auto observation =
        NotificationCenter::defaultCenter(bed.platform())
            ->addObserver(ATReachability::kNetworkReachabilityChangedNotification,
                          [&](const Notification& n) { senders.push_back(n.object); });
    ASSERT_TRUE(reachability->startNotifier());
    EXPECT_EQ(reachability->currentReachabilityStatus(), ATReachability::ReachableViaWiFi);

    // setFlags calls every watcher synchronously on this thread.
    bed.network().setFlags(kReachable | kIsWWAN);
    EXPECT_TRUE(senders.empty());  // not before the main queue runs
    bed.testPlatform().mainQueue().runUntilIdle();
    EXPECT_EQ(senders, (std::vector<const void*>{reachability.get()}));
    EXPECT_EQ(reachability->currentReachabilityStatus(), ATReachability::ReachableViaWWAN);

    // The watcher runs again, but nothing new is posted.
    bed.network().setFlags(kReachable | kIsWWAN);  // no change
    bed.testPlatform().mainQueue().runUntilIdle();
    EXPECT_EQ(senders.size(), 1u);

    // After stopNotifier, a change posts nothing, even once the main queue runs.
    reachability->stopNotifier();
    bed.network().setFlags(0);
    bed.testPlatform().mainQueue().runUntilIdle();
    EXPECT_EQ(senders.size(), 1u);
    // connectionRequired reads the current flags, 0 here, which lack kConnectionRequired.
    EXPECT_FALSE(reachability->connectionRequired());
}

}  // namespace
}  // namespace ulvo
