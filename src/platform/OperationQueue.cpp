#include "platform/OperationQueue.h"

#include <exception>

#include "platform/Log.h"

namespace ulvo {

OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(maxConcurrent == 0 ? 1 : maxConcurrent) {}

OperationQueue::~OperationQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void OperationQueue::addOperation(Operation operation) {
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(operation));
        // Workers are started lazily, up to the concurrency limit.
        if (workers_.size() < maxConcurrent_ && workers_.size() < pending_.size() + running_) {
            workers_.emplace_back([this] { workerLoop(); });
        }
    }
    work_.notify_one();
}

void OperationQueue::workerLoop() {
    while (true) {
        Operation operation;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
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
            const std::lock_guard lock(mutex_);
            --running_;
            if (running_ == 0 && pending_.empty()) idle_.notify_all();
        }
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && pending_.empty(); });
}

std::size_t OperationQueue::operationCount() const {
    const std::lock_guard lock(mutex_);
    return running_ + pending_.size();
}

}  // namespace ulvo
