// A loopback XITI collector and a test platform whose tag points at it, with
// a fixed device and a network whose reachability the test sets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ATiOSLib/ATTag.h"
#include "platform/DeviceInfo.h"
#include "platform/NetworkMonitor.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo::test {

class FixedNetworkMonitor final : public NetworkMonitor {
  public:
    explicit FixedNetworkMonitor(ReachabilityFlags flags = reachability::kReachable)
        : flags_(flags) {}

    std::optional<ReachabilityFlags> flags(const NetworkTarget&) const override {
        const std::lock_guard lock(mutex_);
        return flags_;
    }
    std::unique_ptr<Watch> watch(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        watchers_.push_back(std::move(changed));
        return std::make_unique<Watch>();
    }
    // Changes the flags and tells every watcher, as the kernel would.
    void setFlags(ReachabilityFlags flags) {
        std::vector<std::function<void()>> watchers;
        {
            const std::lock_guard lock(mutex_);
            flags_ = flags;
            watchers = watchers_;
        }
        for (const auto& changed : watchers)
            changed();
    }

  private:
    mutable std::mutex mutex_;
    ReachabilityFlags flags_;
    std::vector<std::function<void()>> watchers_;
};

class FixedDeviceInfo final : public DeviceInfo {
  public:
    std::string localeIdentifier() const override { return "nb_NO"; }
    std::string machineName() const override { return "ARM64"; }
    std::string systemName() const override { return "Ulvo OS"; }
    std::string systemVersion() const override { return "12.1"; }
    ScreenSize screenSize() const override { return {375, 667, 2}; }
    std::string identifierForVendor() const override {
        return "00000000-0000-4000-8000-000000000000";
    }
    ApplicationState applicationState() const override { return ApplicationState::Active; }
};

// One hit as the collector received it: its query split into parameters
// (values as sent, still escaped).
struct ReceivedHit {
    std::string target;
    std::multimap<std::string, std::string> parameters;

    bool has(const std::string& key) const { return parameters.count(key) > 0; }
    std::string get(const std::string& key) const {
        const auto it = parameters.find(key);
        return it == parameters.end() ? std::string("<absent>") : it->second;
    }
    static ReceivedHit parse(const std::string& target) {
        ReceivedHit hit{target, {}};
        const auto query = target.find('?');
        if (query == std::string::npos) return hit;
        std::size_t start = query + 1;
        while (start <= target.size()) {
            std::size_t end = target.find('&', start);
            if (end == std::string::npos) end = target.size();
            const std::string part = target.substr(start, end - start);
            const auto equals = part.find('=');
            if (!part.empty()) {
                hit.parameters.emplace(part.substr(0, equals),
                                       equals == std::string::npos ? "" : part.substr(equals + 1));
            }
            start = end + 1;
        }
        return hit;
    }
};

class XitiTestBed {
  public:
    // With `collectorUp` false the collector's port is reserved but nothing
    // listens until bringCollectorUp().
    explicit XitiTestBed(bool collectorUp = true, const Value& extraInfo = {})
        : port_(unusedPort()),
          extraInfo_(extraInfo),
          platform_(std::make_unique<TestPlatform>(info())) {
        installFakes();
        if (collectorUp) bringCollectorUp();
    }

    // Points the tag at 127.0.0.1:<port>: "127.0.0" + ".1:<port>".
    Value info() const {
        Dictionary info{{"ATTagInfoSubDomain", Value("127.0.0")},
                        {"ATTagInfoLogDomain", Value(".1:" + std::to_string(port_))},
                        {"ATTagInfoSiteId", Value("123456")}};
        if (const auto* extra = extraInfo_.asDictionary()) {
            for (const auto& [key, value] : *extra)
                info.insert_or_assign(key, value);
        }
        return Value(std::move(info));
    }

    void bringCollectorUp() {
        hits();  // keep what the previous collector received
        seen_ = 0;
        collector_ = std::make_unique<TestServer>();
        // A collector keeps its connections open, as the tag's client does.
        collector_->server().set_keep_alive_max_count(100000);
        collector_->server().Get("/hit.xitif", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("GIF89a", "image/gif");
        });
        collector_->start(port_);
    }
    void takeCollectorDown() {
        hits();
        collector_.reset();
    }

    TestPlatform& testPlatform() { return *platform_; }
    Platform& platform() { return platform_->platform(); }
    FixedNetworkMonitor& network() { return *network_; }
    std::shared_ptr<ATTag> tag() { return ATTag::sharedATTag(platform()); }
    int port() const { return port_; }

    void waitForQueue() { tag()->operationQueue().waitUntilAllOperationsAreFinished(); }

    // Every hit the collector received (across restarts of the collector).
    std::vector<ReceivedHit> hits() {
        if (collector_) {
            const auto requests = collector_->requests();
            for (; seen_ < requests.size(); ++seen_) {
                if (requests[seen_].path == "/hit.xitif") {
                    received_.push_back(ReceivedHit::parse(requests[seen_].target));
                }
            }
        }
        return received_;
    }
    void clearHits() {
        hits();
        received_.clear();
    }

    // A new process over the same home, a given number of seconds later.
    // (The old tag runs its queued hits as it goes.)
    void relaunch(double secondsLater = 0) {
        platform_->clock().advance(secondsLater);
        platform_->relaunch(info());
        installFakes();
    }

  private:
    void installFakes() {
        network_ = std::make_shared<FixedNetworkMonitor>();
        platform().setDeviceInfo(std::make_shared<FixedDeviceInfo>());
        platform().setNetworkMonitor(network_);
    }

    int port_;
    Value extraInfo_;
    // Before the platform, so the tag's last hits still find it.
    std::unique_ptr<TestServer> collector_;
    std::vector<ReceivedHit> received_;
    std::size_t seen_ = 0;  // requests of the current collector already in received_
    std::unique_ptr<TestPlatform> platform_;
    std::shared_ptr<FixedNetworkMonitor> network_;
};

}  // namespace ulvo::test
