/*
 * Runs added operations on worker threads that are started on demand, up to the limit. Each worker
 * takes operations from the front of a shared deque until the queue is stopping and the deque is
 * empty. running_ counts operations taken but not yet finished, so the idle condition wakes
 * waiters only when none is queued or running. The destructor sets stopping_ and joins the
 * workers, which drain the deque first.
 */
#include "platform/OperationQueue.h"

#include <exception>

#include "platform/Log.h"

namespace ulvo {

// A limit of 0 is taken as 1, which makes the queue serial.
OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(maxConcurrent == 0 ? 1 : maxConcurrent) {}

OperationQueue::~OperationQueue() {
    {
        const MutexLock lock(mutex_);
        stopping_ = true;
    }
    work_.notifyAll();
    // An operation still running may add another, and a worker with it: take
    // the workers out under the lock, one at a time.
    while (true) {
        std::thread worker;
        {
            const MutexLock lock(mutex_);
            if (workers_.empty()) break;
            worker = std::move(workers_.back());
            workers_.pop_back();
        }
        worker.join();
    }
}

void OperationQueue::addOperation(Operation operation) {
    {
        const MutexLock lock(mutex_);
        pending_.push_back(std::move(operation));
        // Workers are started lazily, up to the concurrency limit.
        if (workers_.size() < maxConcurrent_ && workers_.size() < pending_.size() + running_) {
            workers_.emplace_back([this] { workerLoop(); });
        }
    }
    work_.notifyOne();
}

void OperationQueue::workerLoop() {
    while (true) {
        Operation operation;
        {
            const MutexLock lock(mutex_);
            work_.wait(mutex_,
                       [this]() REQUIRES(mutex_) { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return;  // stopping, nothing left
            operation = std::move(pending_.front());
            pending_.pop_front();
            ++running_;
        }
        try {
            operation();
        } catch (const std::exception& e) {
            Log::format("{}: operation threw: {}", name_, e.what());
        } catch (...) {
            Log::format("{}: operation threw an unknown exception", name_);
        }
        {
            const MutexLock lock(mutex_);
            --running_;
            if (running_ == 0 && pending_.empty()) idle_.notifyAll();
        }
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    const MutexLock lock(mutex_);
    idle_.wait(mutex_, [this]() REQUIRES(mutex_) { return running_ == 0 && pending_.empty(); });
}

std::size_t OperationQueue::operationCount() const {
    const MutexLock lock(mutex_);
    return running_ + pending_.size();
}

}  // namespace ulvo
