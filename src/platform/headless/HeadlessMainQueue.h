// A main queue with no GUI: a deterministic loop that tests drive
// (runUntilIdle, advance on a FakeClock, runUntil), and that `ulvo --headless`
// runs in real time (run/quit).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/MainQueue.h"

namespace ulvo {

class FakeClock;

class HeadlessMainQueue final : public MainQueue {
  public:
    // The creating thread becomes the main thread. Timers are measured on
    // `clock`; advance() needs it to be a FakeClock.
    explicit HeadlessMainQueue(std::shared_ptr<Clock> clock);

    void post(Task task) override;
    TimerId postAfter(double seconds, Task task) override;
    void cancel(TimerId id) override;
    bool isCurrentThread() const override;

    // Makes the calling thread the main thread.
    void bindToCurrentThread();

    // Runs queued tasks and timers that are due now, including those they
    // queue, until nothing is left to run now. Returns the number run.
    std::size_t runUntilIdle();
    // Moves the fake clock forward by `seconds`, running every timer at its
    // due time on the way, in order.
    void advance(double seconds);
    // Runs tasks as they arrive (from any thread) and timers as they come due
    // in real time, until `done` holds or `timeoutSeconds` of real time pass.
    // Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
    // Runs in real time until quit() is called (from any thread).
    void run();
    void quit();

    // Seconds until the next timer is due, if any.
    std::optional<double> nextTimerDelay() const;
    std::size_t pendingCount() const;

  private:
    using TimerKey = std::pair<double, TimerId>;
    // Takes the next runnable task (queued first, then due timers), if any.
    std::optional<Task> takeRunnable();

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::map<TimerKey, Task> timers_;
    std::unordered_map<TimerId, double> timerDue_;
    TimerId nextId_ = 1;
    bool quit_ = false;
    std::thread::id owner_;
};

}  // namespace ulvo
