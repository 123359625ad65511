// Hits built on several threads while others flush the offline store: each
// hit reaches the collector exactly once.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ATiOSLib/ATParams.h"
#include "XitiTestBed.h"
#include "platform/Log.h"

namespace ulvo {
namespace {

TEST(ATTagConcurrent, HitsFromManyThreadsWhileTheStoreIsFlushed) {
    test::XitiTestBed bed;
    const LogCapture log;  // the debug lines
    const auto tag = bed.tag();
    tag->setOfflineMode(2);
    tag->setDebug(true);
    constexpr int kThreads = 4;
    constexpr int kHitsEach = 40;
    std::atomic<bool> building{true};
    // Keeps flushing and reading the offline count and transcript while the senders build hits, so
    // the two race.
    std::thread flusher([&] {
        while (building) {
            tag->sendNow();
            (void)tag->getNbHitsOffline();
            (void)tag->output();
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kHitsEach; ++i) {
                ATParams params(bed.tag());
                params.setPage("t" + std::to_string(t) + "-" + std::to_string(i));
                params.xt_sendTag();
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    // Stops the flusher only after every sender has joined, so hits are built throughout the
    // flushing.
    building = false;
    flusher.join();
    // Waits for queued work, flushes whatever is still stored, then waits again so the last hits
    // are delivered.
    bed.waitForQueue();
    tag->sendNow();
    bed.waitForQueue();

    std::multiset<std::string> pages;
    for (const auto& hit : bed.hits())
        pages.insert(hit.get("p"));
    EXPECT_EQ(pages.size(), static_cast<std::size_t>(kThreads * kHitsEach));
    // A set of the same size means no page arrived twice.
    EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), pages.size());
    EXPECT_EQ(tag->getNbHitsOffline(), 0);
}

}  // namespace
}  // namespace ulvo
