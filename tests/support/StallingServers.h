// The four servers the app talks to while it runs, each on its own loopback
// port so each can stall alone: the configuration server, the news feed,
// the XITI collector and the Spring collector. A stalled server holds every
// request until release() (at most 30 s).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/BundleInfo.h"
#include "support/TestServer.h"

namespace ulvo::test {

enum class ServerRole { Config, Feed, Xiti, Spring };

inline constexpr ServerRole kServerRoles[] = {ServerRole::Config, ServerRole::Feed,
                                              ServerRole::Xiti, ServerRole::Spring};

inline const char* serverRoleName(ServerRole role) {
    switch (role) {
        case ServerRole::Config:
            return "configuration";
        case ServerRole::Feed:
            return "feed";
        case ServerRole::Xiti:
            return "XITI";
        case ServerRole::Spring:
            return "Spring";
    }
    return "";
}

class StallingServers {
  public:
    StallingServers() {
        for (const ServerRole role : kServerRoles) {
            auto& server = servers_[role];
            server = std::make_unique<TestServer>();
            server->server().Get(
                ".*", [this, role](const httplib::Request&, httplib::Response& response) {
                    hold(role);
                    switch (role) {
                        case ServerRole::Config:
                            response.set_content(R"({"default":{}})", "application/json");
                            break;
                        case ServerRole::Feed:
                            response.set_content(
                                "<rss version=\"2.0\"><channel><item><title>Snø</title>"
                                "<link>http://example.org/sno</link></item></channel></rss>",
                                "application/rss+xml");
                            break;
                        case ServerRole::Xiti:
                            response.set_content("GIF89a", "image/gif");
                            break;
                        case ServerRole::Spring:
                            response.status = 200;
                            break;
                    }
                });
            server->start();
        }
    }
    ~StallingServers() { release(); }
    StallingServers(const StallingServers&) = delete;
    StallingServers& operator=(const StallingServers&) = delete;

    void stall(ServerRole role) {
        const std::lock_guard lock(mutex_);
        stalled_ = role;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            stalled_.reset();
        }
        released_.notify_all();
    }
    TestServer& server(ServerRole role) const { return *servers_.at(role); }

    // The repository's bundle information with every host on these servers;
    // the weather site on `weatherHost` (default: the feed's server).
    Dictionary infoKeys(const std::string& weatherHost = {}) const {
        auto info = BundleInfo::load(BundleInfo::locate());
        Dictionary keys = *info.value().dictionary().asDictionary();
        const auto port = [this](ServerRole role) {
            return std::to_string(servers_.at(role)->port());
        };
        keys.insert_or_assign("WZConfigurationServerURL",
                              Value(servers_.at(ServerRole::Config)->url("/")));
        keys.insert_or_assign("WZNewsSiteHost", Value("127.0.0.1:" + port(ServerRole::Feed)));
        keys.insert_or_assign(
            "WZWeatherSiteHost",
            Value(weatherHost.empty() ? "localhost:" + port(ServerRole::Feed) : weatherHost));
        // The collector's host is the sub-domain, ".", the log domain.
        keys.insert_or_assign("ATTagInfoSubDomain", Value("127.0.0"));
        keys.insert_or_assign("ATTagInfoLogDomain", Value(".1:" + port(ServerRole::Xiti)));
        keys.insert_or_assign("SpringMeasurementDomain",
                              Value("localhost:" + port(ServerRole::Spring)));
        return keys;
    }

  private:
    void hold(ServerRole role) {
        std::unique_lock lock(mutex_);
        if (stalled_ == role) {
            released_.wait_for(lock, std::chrono::seconds(30), [&] { return stalled_ != role; });
        }
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::optional<ServerRole> stalled_;
    // Last: the servers stop before what their handlers use goes.
    std::map<ServerRole, std::unique_ptr<TestServer>> servers_;
};

}  // namespace ulvo::test
