// A queue of operations run on worker threads, at most `maxConcurrent` at a
// time, in the order they were added (1 makes it serial).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/CondVar.h"
#include "base/Mutex.h"

namespace ulvo {

class OperationQueue {
  public:
    using Operation = std::function<void()>;
    static constexpr std::size_t kDefaultMaxConcurrent = 4;

    explicit OperationQueue(std::string name, std::size_t maxConcurrent = kDefaultMaxConcurrent);
    // Finishes every queued operation, then joins the workers.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Thread-safe. An operation that throws is logged and the queue goes on.
    void addOperation(Operation operation) EXCLUDES(mutex_);
    // Blocks until every operation added so far (and any they add) finished.
    // Must not be called from one of this queue's operations.
    void waitUntilAllOperationsAreFinished() EXCLUDES(mutex_);
    std::size_t operationCount() const EXCLUDES(mutex_);
    const std::string& name() const { return name_; }

  private:
    void workerLoop() EXCLUDES(mutex_);

    const std::string name_;
    const std::size_t maxConcurrent_;
    mutable Mutex mutex_;
    CondVar work_;
    CondVar idle_;
    std::deque<Operation> pending_ GUARDED_BY(mutex_);
    std::size_t running_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
