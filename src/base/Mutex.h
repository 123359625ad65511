// Mutexes the compiler can follow (base/ThreadAnnotations.h): the standard
// ones carry no annotations, so the analysis cannot see them taken.
//
//     Mutex mutex_;
//     int count_ GUARDED_BY(mutex_) = 0;
//     ...
//     const MutexLock lock(mutex_);
//     ++count_;
#pragma once

#include <mutex>

#include "base/ThreadAnnotations.h"

namespace ulvo {

class CondVar;

class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

  private:
    friend class CondVar;
    std::mutex mutex_;
};

// A mutex that the thread holding it may take again. The analysis does not
// count: a function that takes it must not be marked EXCLUDES when a holder
// calls it.
class CAPABILITY("mutex") RecursiveMutex {
  public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};

// Holds a Mutex or RecursiveMutex from construction to the end of its scope.
// unlock() and lock() let it go for a while (around a call that must not run
// under it); the destructor lets go only if it is held.
template <typename M>
class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(M& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() {
        if (held_) mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE() {
        mutex_.unlock();
        held_ = false;
    }
    void lock() ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }

  private:
    M& mutex_;
    bool held_ = true;
};

}  // namespace ulvo
