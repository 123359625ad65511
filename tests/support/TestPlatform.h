// A whole platform for one test: a temporary app home, a fake clock, a
// headless main queue, the real HTTP client and the repository's bundle
// information. A test hands the platform to what it builds.
#pragma once

#include <filesystem>
#include <memory>

#include "base/Value.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessMainQueue.h"
#include "platform/linux/CurlHttpClient.h"

namespace ulvo::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class TestPlatform {
  public:
    // `infoOverrides` (a dictionary) is merged over resources/Info.plist.
    explicit TestPlatform(const Value& infoOverrides = {});
    ~TestPlatform();

    Platform& platform() { return *platform_; }
    FakeClock& clock() { return *clock_; }
    HeadlessMainQueue& mainQueue() { return *mainQueue_; }
    CurlHttpClient& http() { return *http_; }
    UserDefaults& defaults() { return platform_->defaults(); }
    const std::filesystem::path& homePath() const { return home_.path(); }

    // Ends this "process" and starts a new one over the same home: defaults
    // are flushed, shared instances dropped, services made anew. The clock
    // keeps its time.
    void relaunch(const Value& infoOverrides = {});

  private:
    void build(const Value& infoOverrides);

    Log::Sink previousLog_;
    bool quietened_ = false;
    TemporaryDirectory home_;
    std::shared_ptr<FakeClock> clock_;
    std::shared_ptr<HeadlessMainQueue> mainQueue_;
    std::shared_ptr<CurlHttpClient> http_;
    std::shared_ptr<Platform> platform_;
};

}  // namespace ulvo::test
