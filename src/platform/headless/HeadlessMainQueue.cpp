/*
 * Keeps a FIFO of posted tasks and a map of timers ordered by (due time, id). timerDue_ maps each
 * id back to its due time so cancel can find the key. takeRunnable hands out one task at a time,
 * queued tasks before any due timer. runUntilIdle, advance and runUntil are all built on it and
 * run each task outside the lock, so tasks may post more. wake_ lets post and quit from other
 * threads end a real-time wait.
 */
#include "platform/headless/HeadlessMainQueue.h"

#include <chrono>
#include <stdexcept>

namespace ulvo {

HeadlessMainQueue::HeadlessMainQueue(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

void HeadlessMainQueue::post(Task task) {
    {
        const MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notifyAll();
}

MainQueue::TimerId HeadlessMainQueue::postAfter(double seconds, Task task) {
    // A negative delay counts as zero, so that timer is due at once. Ids grow from 1, so timers
    // with the same due time run in the order they were posted.
    const double due = clock_->now().secondsSince1970 + (seconds > 0 ? seconds : 0);
    TimerId id = 0;
    {
        const MutexLock lock(mutex_);
        id = nextId_++;
        timers_.emplace(TimerKey{due, id}, std::move(task));
        timerDue_.emplace(id, due);
    }
    wake_.notifyAll();
    return id;
}

void HeadlessMainQueue::cancel(TimerId id) {
    const MutexLock lock(mutex_);
    const auto it = timerDue_.find(id);
    // An id that already ran or was cancelled is ignored.
    if (it == timerDue_.end()) return;
    timers_.erase(TimerKey{it->second, id});
    timerDue_.erase(it);
}

bool HeadlessMainQueue::isCurrentThread() const {
    const MutexLock lock(mutex_);
    return std::this_thread::get_id() == owner_;
}

void HeadlessMainQueue::bindToCurrentThread() {
    const MutexLock lock(mutex_);
    owner_ = std::this_thread::get_id();
}

std::optional<MainQueue::Task> HeadlessMainQueue::takeRunnable() {
    const MutexLock lock(mutex_);
    if (!tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }
    // A timer runs only once the clock has reached its due time. Queued tasks always go first, so
    // a task that keeps posting holds due timers back.
    if (!timers_.empty() && timers_.begin()->first.first <= clock_->now().secondsSince1970) {
        auto node = timers_.extract(timers_.begin());
        timerDue_.erase(node.key().second);
        return std::move(node.mapped());
    }
    return std::nullopt;
}

std::size_t HeadlessMainQueue::runUntilIdle() {
    std::size_t count = 0;
    while (auto task = takeRunnable()) {
        runGuarded(*task);
        ++count;
    }
    return count;
}

void HeadlessMainQueue::advance(double seconds) {
    auto* fake = dynamic_cast<FakeClock*>(clock_.get());
    if (!fake) throw std::logic_error("HeadlessMainQueue::advance needs a FakeClock");
    // Example: the clock is at 100, advance(5) is called, and timers are due at 102 and 110. The
    // clock is set to 102 and that timer runs, then the clock ends at 105; the timer at 110 stays
    // pending.
    const double target = fake->now().secondsSince1970 + seconds;
    runUntilIdle();
    while (true) {
        double due = 0;
        {
            const MutexLock lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) break;
            due = timers_.begin()->first.first;
        }
        // A timer that was already overdue leaves the clock where it is instead of moving it back.
        if (due > fake->now().secondsSince1970) fake->set(Date{due});
        runUntilIdle();
    }
    fake->set(Date{target});
    runUntilIdle();
}

bool HeadlessMainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        runUntilIdle();
        if (done()) return true;
        MutexLock lock(mutex_);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The wait ends at the deadline or when the next timer comes due, whichever is first. The
        // timer's delay is measured on clock_ but waited out in real time.
        auto wakeAt = deadline;
        if (!timers_.empty()) {
            const double delay = timers_.begin()->first.first - clock_->now().secondsSince1970;
            const auto timerAt = std::chrono::steady_clock::now() +
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(delay > 0 ? delay : 0));
            if (timerAt < wakeAt) wakeAt = timerAt;
        }
        wake_.waitUntil(mutex_, wakeAt,
                        [&]() REQUIRES(mutex_) { return !tasks_.empty() || quit_; });
        const bool quitting = quit_;
        // `done` may itself take the lock (run()'s does).
        lock.unlock();
        if (quitting) return done();
    }
}

void HeadlessMainQueue::run() {
    {
        const MutexLock lock(mutex_);
        quit_ = false;
    }
    runUntil(
        [this] {
            const MutexLock lock(mutex_);
            return quit_;
        },
        1e9);
}

void HeadlessMainQueue::quit() {
    {
        const MutexLock lock(mutex_);
        quit_ = true;
    }
    wake_.notifyAll();
}

std::optional<double> HeadlessMainQueue::nextTimerDelay() const {
    const MutexLock lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first - clock_->now().secondsSince1970;
}

std::size_t HeadlessMainQueue::pendingCount() const {
    const MutexLock lock(mutex_);
    return tasks_.size() + timers_.size();
}

}  // namespace ulvo
