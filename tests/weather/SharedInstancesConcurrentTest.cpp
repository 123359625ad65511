/*
 * Calls sharedProcessPool and WZSharedManager::sharedManager for the first time from eight threads
 * at once on one platform. It checks that every thread gets the same pool and the same manager,
 * and that the search link still holds its default afterwards.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/TestPlatform.h"
#include "tracking/WebViewGlimr.h"
#include "weather/WZSharedManager.h"

namespace ulvo::test {
namespace {

TEST(SharedInstancesConcurrent, FirstUseFromManyThreadsMakesOneOfEach) {
    TestPlatform tp;
    Platform& platform = tp.platform();
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<WebContext>> pools(kThreads);
    std::vector<std::shared_ptr<WZSharedManager>> managers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes its result only to its own slot, so the vectors need no locking.
        // join() makes the writes visible before the checks.
        threads.emplace_back([&, i] {
            pools[i] = sharedProcessPool(platform);
            managers[i] = WZSharedManager::sharedManager(platform);
            // Writing back the value just read races a setter against the other threads' getters.
            // The final link must still equal the default.
            managers[i]->setSearchLink(managers[i]->searchLink());
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(pools[i], pools[0]);
        EXPECT_EQ(managers[i], managers[0]);
    }
    EXPECT_EQ(managers[0]->searchLink(), "http://ulvo.no/search/gps/?app=weatherapp&q=");
}

}  // namespace
}  // namespace ulvo::test
