// The headless main queue, repeating timers and the operation queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/OperationQueue.h"
#include "platform/headless/HeadlessMainQueue.h"

namespace ulvo {
namespace {

// The clock starts at 1000, so the timers fall due at 1005 and 1010. The cancelled 5-second timer
// must never run.
TEST(HeadlessMainQueue, RunsTasksThenTimersInTimeOrder) {
    auto clock = std::make_shared<FakeClock>(Date{1000});
    HeadlessMainQueue queue(clock);
    std::vector<std::string> order;
    queue.postAfter(10, [&] { order.push_back("t10"); });
    const auto cancelled = queue.postAfter(5, [&] { order.push_back("never"); });
    queue.postAfter(5, [&] {
        order.push_back("t5");
        queue.post([&] { order.push_back("posted by t5"); });
    });
    queue.post([&] { order.push_back("now"); });
    queue.cancel(cancelled);
    // runUntilIdle runs only what is already due: the one plain post, so it returns 1 and no timer
    // runs yet.
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    // Moving to 1007 passes t5's due time of 1005. The task t5 posts runs within the same advance,
    // ahead of t10 at 1010.
    queue.advance(7);
    EXPECT_EQ(clock->now().secondsSince1970, 1007);
    queue.advance(3);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "t5", "posted by t5", "t10"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(HeadlessMainQueue, RepeatingTimerTicksAtEachIntervalUntilStopped) {
    auto clock = std::make_shared<FakeClock>();
    HeadlessMainQueue queue(clock);
    int ticks = 0;
    {
        // Interval 60: ticks fall at 60, 120 and 180.
        RepeatingTimer timer(queue, 60, [&] { ++ticks; });
        queue.advance(59);
        EXPECT_EQ(ticks, 0);
        // The total is 59 + 121 = 180 seconds, which covers three ticks.
        queue.advance(121);
        EXPECT_EQ(ticks, 3);
    }
    // The timer was destroyed at the end of the block, so no further ticks come.
    queue.advance(600);
    EXPECT_EQ(ticks, 3);
}

TEST(HeadlessMainQueue, ThreadPostsWakeRunUntil) {
    HeadlessMainQueue queue(std::make_shared<SystemClock>());
    bool done = false;
    // The post comes from another thread. The task records whether it runs on the queue's own
    // thread, so `done` becomes true only if it does.
    std::thread worker([&] { queue.post([&] { done = queue.isCurrentThread(); }); });
    // runUntil keeps running tasks until the predicate holds or the limit of 5 is reached; true
    // means the predicate was met.
    EXPECT_TRUE(queue.runUntil([&] { return done; }, 5));
    worker.join();
}

// quit() from another thread, while run() waits: run() returns rather than
// asking its own condition with the queue's lock still held.
TEST(HeadlessMainQueue, QuitFromAnotherThreadEndsRun) {
    HeadlessMainQueue queue(std::make_shared<SystemClock>());
    std::atomic<bool> running{false};
    queue.post([&] { running = true; });
    std::thread quitter([&] {
        // The quitter waits until the posted task has run, so quit() reaches the queue while run()
        // is under way.
        while (!running)
            std::this_thread::yield();
        queue.quit();
    });
    queue.run();
    quitter.join();
}

TEST(OperationQueue, SerialQueueRunsInOrderAndWaits) {
    OperationQueue queue("serial", 1);
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    // `order` is a plain vector written from operations; this only holds up because the limit of 1
    // keeps operations from running together.
    for (int i = 0; i < 50; ++i) {
        queue.addOperation([&, i] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            order.push_back(i);
            --running;
        });
    }
    // The throwing operation must neither end the process nor keep
    // waitUntilAllOperationsAreFinished from returning.
    queue.addOperation([] { throw std::runtime_error("logged, not fatal"); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(OperationQueue, ConcurrentOperationsStayWithinTheLimit) {
    OperationQueue queue("wide", 3);
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 30; ++i) {
        queue.addOperation([&] {
            const int now = ++running;
            int seen = maxRunning.load();
            // Raises maxRunning to `now` only if it is larger. On failure compare_exchange_weak
            // reloads `seen`, so the loop ends once the store succeeds or another thread has
            // stored a value at least as large.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            // The sleep keeps operations overlapping so that the limit of 3 is actually reached.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            ++done;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 30);
    EXPECT_LE(maxRunning.load(), 3);
}

// An operation that adds another while the queue is being destroyed starts
// a worker then; the destructor still joins it, and the new one runs.
TEST(OperationQueue, OperationAddedDuringDestructionRuns) {
    std::atomic<bool> secondRan{false};
    auto queue = std::make_unique<OperationQueue>("closing", 2);
    // The raw pointer is taken because the unique_ptr is reset below. The 50 ms sleep makes the
    // second addOperation happen after the destructor has begun.
    queue->addOperation([&, raw = queue.get()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raw->addOperation([&] { secondRan = true; });
    });
    // reset() runs the destructor, which must wait for both operations before secondRan is read.
    queue.reset();
    EXPECT_TRUE(secondRan);
}

}  // namespace
}  // namespace ulvo
