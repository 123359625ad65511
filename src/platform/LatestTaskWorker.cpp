/*
 * Keeps at most one waiting task in pending_ and counts posts in posted_. The worker thread takes
 * the waiting task, notes posted_ at that moment, runs the task unlocked, then sets done_ to that
 * count. flush waits until done_ reaches the count it saw, so a task replaced before it ran counts
 * as done through the one that ran after it.
 */
#include "platform/LatestTaskWorker.h"

#include <exception>
#include <system_error>

#include "platform/Log.h"

namespace ulvo {

namespace {

// A throwing task becomes a logged failure, so the worker thread keeps running.
bool runGuarded(const LatestTaskWorker::Task& task) {
    try {
        return task();
    } catch (const std::exception& e) {
        Log::format("background task threw: {}", e.what());
    } catch (...) {
        Log::write("background task threw an unknown exception");
    }
    return false;
}

}  // namespace

LatestTaskWorker::~LatestTaskWorker() {
    {
        const MutexLock lock(mutex_);
        stopping_ = true;
    }
    changed_.notifyAll();
    if (thread_.joinable()) thread_.join();
}

void LatestTaskWorker::post(Task task) {
    const MutexLock lock(mutex_);
    pending_ = std::move(task);
    ++posted_;
    // The thread is started lazily, by the first post.
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&LatestTaskWorker::run, this);
        } catch (const std::system_error&) {
            // No thread to be had: run it here, under the lock, so that runs
            // from several callers still happen one at a time.
            const Task now = std::move(*pending_);
            pending_.reset();
            lastSucceeded_ = runGuarded(now);
            done_ = posted_;
            changed_.notifyAll();
            return;
        }
    }
    changed_.notifyAll();
}

bool LatestTaskWorker::flush() {
    const MutexLock lock(mutex_);
    const std::uint64_t target = posted_;
    // Waits for the count seen on entry, so posts made during the wait do not lengthen it.
    changed_.wait(mutex_, [&]() REQUIRES(mutex_) { return done_ >= target; });
    return lastSucceeded_;
}

void LatestTaskWorker::run() {
    MutexLock lock(mutex_);
    while (true) {
        changed_.wait(mutex_,
                      [this]() REQUIRES(mutex_) { return stopping_ || pending_.has_value(); });
        // A task still waiting runs even after stopping_ is set; the thread returns only once
        // nothing is pending.
        if (!pending_) return;  // stopping, nothing left to run
        const Task task = std::move(*pending_);
        pending_.reset();
        // Every post counted so far is either this task or was replaced by it; if tasks 3 and 4
        // arrive while 2 runs, 4 replaces 3, and its run sets done_ to 4.
        const std::uint64_t covered = posted_;
        lock.unlock();
        const bool succeeded = runGuarded(task);
        lock.lock();
        lastSucceeded_ = succeeded;
        done_ = covered;
        changed_.notifyAll();
    }
}

}  // namespace ulvo
