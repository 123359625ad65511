// A condition variable for base/Mutex.h: a wait names the mutex it lets go
// of, so the analysis knows the caller holds it before and after.
//
//     const MutexLock lock(mutex_);
//     changed_.wait(mutex_, [this]() REQUIRES(mutex_) { return done_; });
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/Mutex.h"
#include "base/ThreadAnnotations.h"

namespace ulvo {

class CondVar {
  public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // Lets go of `mutex` until notified (or woken spuriously), then takes it
    // again.
    void wait(Mutex& mutex) REQUIRES(mutex) {
        std::unique_lock lock(mutex.mutex_, std::adopt_lock);
        changed_.wait(lock);
        lock.release();
    }
    // Waits until `ready()` holds. The predicate runs with `mutex` held; mark
    // it REQUIRES(mutex) so that its body is checked as such. (Not checked
    // here: the analysis cannot tie the predicate's lock to `mutex`.)
    template <typename Predicate>
    void wait(Mutex& mutex, Predicate ready) REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS {
        while (!ready())
            wait(mutex);
    }
    // As wait(mutex, ready), giving up at `deadline`; whether `ready()` holds.
    template <typename Clock, typename Duration, typename Predicate>
    bool waitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline,
                   Predicate ready) REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS {
        std::unique_lock lock(mutex.mutex_, std::adopt_lock);
        const bool result = changed_.wait_until(lock, deadline, std::move(ready));
        lock.release();
        return result;
    }

    void notifyOne() noexcept { changed_.notify_one(); }
    void notifyAll() noexcept { changed_.notify_all(); }

  private:
    std::condition_variable changed_;
};

}  // namespace ulvo
