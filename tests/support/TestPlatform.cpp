/*
 * Gives each test a fresh temporary home and a complete platform built over it. The constructor
 * silences logging when no capture is active, creates the fake clock and calls build(). build()
 * merges the overrides into the checkout's bundle information and makes a new main queue, HTTP
 * client and Platform. relaunch() and the destructor tear down in the same order: wait for HTTP,
 * release shared instances, drop the platform. Only relaunch() flushes defaults first, and it
 * keeps the clock and home.
 */
#include "support/TestPlatform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "base/DictionaryHelpers.h"

namespace ulvo::test {

TemporaryDirectory::TemporaryDirectory() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // Names carry the process id and a random number; create_directory returns false when the name
    // already exists, so a clash just tries another name, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            base / ("ulvo-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestPlatform::TestPlatform(const Value& infoOverrides) {
    // Quiet unless asked, and never in the way of a capture already running.
    if (!std::getenv("ULVO_TEST_LOG")) {
        // setSink returns the sink it replaces: if one was set, a capture is running, so it is put
        // back at once and quietened_ stays false.
        previousLog_ = Log::setSink([](std::string_view) {});
        quietened_ = !previousLog_;
        if (!quietened_) Log::setSink(previousLog_);
    }
    clock_ = std::make_shared<FakeClock>();
    build(infoOverrides);
}

TestPlatform::~TestPlatform() {
    // Outstanding requests finish before shared instances are released and the platform goes.
    if (http_) http_->waitForAll();
    if (platform_) platform_->releaseSharedInstances();
    platform_.reset();
    if (quietened_) Log::setSink(previousLog_);
}

void TestPlatform::build(const Value& infoOverrides) {
    auto info = BundleInfo::load(BundleInfo::locate());
    if (!info.hasValue()) throw std::runtime_error(info.error().describe());
    auto bundle = std::make_shared<const BundleInfo>(
        dictionaryByMerging(info.value().dictionary(), infoOverrides));
    mainQueue_ = std::make_shared<HeadlessMainQueue>(clock_);
    http_ = std::make_shared<CurlHttpClient>();
    platform_ =
        std::make_shared<Platform>(AppHome(home_.path()), bundle, clock_, mainQueue_, http_);
}

void TestPlatform::relaunch(const Value& infoOverrides) {
    http_->waitForAll();
    platform_->releaseSharedInstances();
    // Defaults are written to disk here so the platform build() makes reads them back from the
    // same home.
    platform_->defaults().synchronize();
    platform_.reset();
    build(infoOverrides);
}

}  // namespace ulvo::test
