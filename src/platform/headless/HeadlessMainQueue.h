// A main queue with no GUI: a deterministic loop that tests drive
// (runUntilIdle, advance on a FakeClock, runUntil), and that `ulvo --headless`
// runs in real time (run/quit).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

#include "base/CondVar.h"
#include "base/Mutex.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

namespace ulvo {

class FakeClock;

class HeadlessMainQueue final : public MainQueue {
  public:
    // The creating thread becomes the main thread. Timers are measured on
    // `clock`; advance() needs it to be a FakeClock.
    explicit HeadlessMainQueue(std::shared_ptr<Clock> clock);

    void post(Task task) override EXCLUDES(mutex_);
    TimerId postAfter(double seconds, Task task) override EXCLUDES(mutex_);
    void cancel(TimerId id) override EXCLUDES(mutex_);
    bool isCurrentThread() const override EXCLUDES(mutex_);

    // Makes the calling thread the main thread.
    void bindToCurrentThread() EXCLUDES(mutex_);

    // Runs queued tasks and timers that are due now, including those they
    // queue, until nothing is left to run now. Returns the number run.
    std::size_t runUntilIdle() EXCLUDES(mutex_);
    // Moves the fake clock forward by `seconds`, running every timer at its
    // due time on the way, in order.
    void advance(double seconds) EXCLUDES(mutex_);
    // Runs tasks as they arrive (from any thread) and timers as they come due
    // in real time, until `done` holds or `timeoutSeconds` of real time pass.
    // Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10) EXCLUDES(mutex_);
    // Runs in real time until quit() is called (from any thread).
    void run() EXCLUDES(mutex_);
    void quit() EXCLUDES(mutex_);

    // Seconds until the next timer is due, if any.
    std::optional<double> nextTimerDelay() const EXCLUDES(mutex_);
    std::size_t pendingCount() const EXCLUDES(mutex_);

  private:
    using TimerKey = std::pair<double, TimerId>;
    // Takes the next runnable task (queued first, then due timers), if any.
    std::optional<Task> takeRunnable() EXCLUDES(mutex_);

    std::shared_ptr<Clock> clock_;
    mutable Mutex mutex_;
    CondVar wake_;
    std::deque<Task> tasks_ GUARDED_BY(mutex_);
    std::map<TimerKey, Task> timers_ GUARDED_BY(mutex_);
    std::unordered_map<TimerId, double> timerDue_ GUARDED_BY(mutex_);
    TimerId nextId_ GUARDED_BY(mutex_) = 1;
    bool quit_ GUARDED_BY(mutex_) = false;
    std::thread::id owner_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
