#include "platform/LatestTaskWorker.h"

#include <exception>
#include <system_error>

#include "platform/Log.h"

namespace ulvo {

namespace {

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
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LatestTaskWorker::post(Task task) {
    std::unique_lock lock(mutex_);
    pending_ = std::move(task);
    ++posted_;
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
            changed_.notify_all();
            return;
        }
    }
    changed_.notify_all();
}

bool LatestTaskWorker::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = posted_;
    changed_.wait(lock, [&] { return done_ >= target; });
    return lastSucceeded_;
}

void LatestTaskWorker::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
        if (!pending_) return;  // stopping, nothing left to run
        const Task task = std::move(*pending_);
        pending_.reset();
        const std::uint64_t covered = posted_;
        lock.unlock();
        const bool succeeded = runGuarded(task);
        lock.lock();
        lastSucceeded_ = succeeded;
        done_ = covered;
        changed_.notify_all();
    }
}

}  // namespace ulvo
