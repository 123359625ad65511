/*
 * Checks that Platform::shared keeps one instance per type. Building the instance for one type
 * must not block a request for another type. releaseSharedInstances makes the next request call
 * the factory again, and setShared puts in an instance that is returned in place of a new one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/TestPlatform.h"

namespace ulvo::test {
namespace {

// Empty types used only as two distinct keys for platform.shared.
struct Slow {};
struct Quick {};

// Making one shared instance (a database opening, say) holds up only those
// who ask for that one.
TEST(SharedInstances, OneBeingMadeDoesNotHoldUpAnother) {
    TestPlatform tp;
    Platform& platform = tp.platform();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The maker thread stays inside Slow's factory until release is set, so Slow is still being
    // built while Quick is requested.
    std::thread maker([&] {
        (void)platform.shared<Slow>([&] {
            started.set_value();
            released.wait();
            return std::make_shared<Slow>();
        });
    });
    started.get_future().wait();
    auto quick = std::async(std::launch::async, [&] {
        return platform.shared<Quick>([] { return std::make_shared<Quick>(); });
    });
    // The 10-second wait only bounds the check. If Quick were held up behind Slow, this records
    // false, and release is still set afterwards so the maker thread can finish.
    const bool madeMeanwhile =
        quick.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    maker.join();
    EXPECT_TRUE(madeMeanwhile);
    EXPECT_NE(quick.get(), nullptr);
}

TEST(SharedInstances, ReleasedAndReplaced) {
    TestPlatform tp;
    Platform& platform = tp.platform();
    const auto first = platform.shared<Quick>([] { return std::make_shared<Quick>(); });
    std::weak_ptr<Quick> weak = first;
    // Once released, shared calls the factory again. `first` still holds the old object, so
    // weak.lock() returns it and can be told apart from the new one.
    platform.releaseSharedInstances();
    const auto second = platform.shared<Quick>([] { return std::make_shared<Quick>(); });
    EXPECT_NE(second, weak.lock());
    auto injected = std::make_shared<Quick>();
    // An instance set with setShared is what shared returns; the factory passed afterwards goes
    // unused.
    platform.setShared<Quick>(injected);
    EXPECT_EQ(platform.shared<Quick>([] { return std::make_shared<Quick>(); }), injected);
}

}  // namespace
}  // namespace ulvo::test
