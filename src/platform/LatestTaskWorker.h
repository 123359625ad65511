// Runs the newest of the tasks handed in on a thread of its own, for work
// where only the latest state matters (syncing a settings or list file to
// disk): a task handed in while another runs replaces any still waiting, so a
// burst of changes costs one more run, and callers never wait for the disk. The
// thread starts with the first task and ends with the worker; when no thread
// can be had, the task runs on the caller's thread. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "base/CondVar.h"
#include "base/Mutex.h"

namespace ulvo {

class LatestTaskWorker {
  public:
    // Returns whether it succeeded; an exception counts as a failure (logged).
    using Task = std::function<bool()>;

    LatestTaskWorker() = default;
    // Runs what is still waiting, then ends the thread.
    ~LatestTaskWorker();
    LatestTaskWorker(const LatestTaskWorker&) = delete;
    LatestTaskWorker& operator=(const LatestTaskWorker&) = delete;

    void post(Task task) EXCLUDES(mutex_);
    // Waits until the tasks handed in so far have run (or been replaced);
    // whether the last one to run succeeded.
    bool flush() EXCLUDES(mutex_);

  private:
    void run() EXCLUDES(mutex_);

    Mutex mutex_;
    CondVar changed_;
    std::optional<Task> pending_ GUARDED_BY(mutex_);
    std::uint64_t posted_ GUARDED_BY(mutex_) = 0;  // tasks handed in
    std::uint64_t done_ GUARDED_BY(mutex_) = 0;    // tasks run or replaced by one that ran
    bool lastSucceeded_ GUARDED_BY(mutex_) = true;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
