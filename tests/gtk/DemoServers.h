// The demo site and the configuration server as the app meets them: two
// `ulvoctl serve` processes on free ports of 127.0.0.1, and bundle
// information that names them for every host the app talks to.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "DesktopFixture.h"
#include "support/Process.h"

namespace ulvo::test {

// `ulvoctl serve WHAT` on a free port. Its log is read as it comes: a pipe
// left full would stop the server in the middle of a request.
class UlvoctlServer {
  public:
    explicit UlvoctlServer(const std::string& what)
        : process_(builtProgram("tools/ulvoctl/ulvoctl"), {"serve", what, "--port", "0"},
                   ChildProcess::Read::StdoutAndStderr) {
        const auto line =
            process_.waitForLine("server: http://127.0.0.1:", std::chrono::seconds(10));
        std::smatch match;
        if (line && std::regex_search(*line, match, std::regex(R"(127\.0\.0\.1:(\d+))"))) {
            port_ = std::stoi(match[1]);
        }
        reader_ = std::jthread([this](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                {
                    const std::lock_guard lock(mutex_);
                    process_.output();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    int port() const { return port_; }
    // What it logged: one line per request.
    std::string log() {
        const std::lock_guard lock(mutex_);
        return process_.output();
    }

  private:
    ChildProcess process_;
    std::mutex mutex_;
    int port_ = 0;
    std::jthread reader_;  // last: stops before the process goes
};

struct DemoServers {
    UlvoctlServer demo{"demo"};
    UlvoctlServer config{"config"};

    bool running() const { return demo.port() > 0 && config.port() > 0; }
    // "localhost:PORT": the weather and news sites' host.
    std::string site() const { return "localhost:" + std::to_string(demo.port()); }
    // Bundle information in `folder` with every host on these servers.
    std::filesystem::path writeInfoPlist(const std::filesystem::path& folder) const {
        return test::writeInfoPlist(
            folder, Value::dict({{"WZConfigurationServerURL",
                                  "http://127.0.0.1:" + std::to_string(config.port()) + "/"},
                                 {"WZWeatherSiteHost", site()},
                                 {"WZNewsSiteHost", site()},
                                 {"ATTagInfoSubDomain", "logc1"},
                                 {"ATTagInfoLogDomain", "." + site()},
                                 {"SpringMeasurementDomain", site()}}));
    }
};

}  // namespace ulvo::test
