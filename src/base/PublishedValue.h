// A value that one writer at a time replaces as a whole while any number of
// readers read it without taking a lock.
//
// A reader holds the version it read through a Reader, and the version stays
// alive as long as any Reader of it does. A replaced version is retired and
// freed as soon as no Reader is left: by the writer that replaced it when no
// one is reading, else by the last Reader to finish. Reads are wait-free
// (two atomic counter steps and one atomic load) but for that last Reader,
// which takes a short lock to free what was retired. Writers never wait for
// readers, so code run under a Reader may itself publish.
//
// Readers are counted together, not per version: while reads overlap without
// a pause, retired versions wait for the first moment with no reader. Values
// that change a handful of times per run (the configuration tree, the
// tracking adapter list) lose nothing by that.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "base/Mutex.h"

namespace ulvo {

template <typename T>
class PublishedValue {
  public:
    // The version current when it was made, kept alive until it goes. Must
    // not outlive the PublishedValue.
    class Reader {
      public:
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        ~Reader() { owner_.leave(); }

        const T& operator*() const { return *version_; }
        const T* operator->() const { return version_; }

      private:
        friend class PublishedValue;
        explicit Reader(const PublishedValue& owner) : owner_(owner), version_(owner.enter()) {}

        const PublishedValue& owner_;
        const T* const version_;
    };

    explicit PublishedValue(T initial)
        : owned_(std::make_unique<const T>(std::move(initial))), current_(owned_.get()) {}
    PublishedValue(const PublishedValue&) = delete;
    PublishedValue& operator=(const PublishedValue&) = delete;

    // The current version. Wait-free; callable from any thread.
    Reader read() const { return Reader(*this); }

    // Publishes a new version. Writers are serialised among themselves.
    void store(T next) EXCLUDES(writers_) {
        {
            const MutexLock lock(writers_);
            publish(std::move(next));
        }
        reclaim();
    }

    // Replaces the value with `change(current)`, as one step among writers.
    // `change` must not write to this value.
    template <typename Change>
    void update(Change&& change) EXCLUDES(writers_) {
        {
            const MutexLock lock(writers_);
            publish(change(*owned_));
        }
        reclaim();
    }

  private:
    // The counter goes up before the version is loaded (both steps
    // sequentially consistent), so whoever sees no reader after a version
    // was retired knows that nobody can still hold it.
    const T* enter() const {
        readers_.fetch_add(1, std::memory_order_seq_cst);
        return current_.load(std::memory_order_seq_cst);
    }

    void leave() const {
        if (readers_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            hasRetired_.load(std::memory_order_seq_cst)) {
            reclaim();
        }
    }

    void publish(T next) REQUIRES(writers_) {
        auto previous = std::exchange(owned_, std::make_unique<const T>(std::move(next)));
        current_.store(owned_.get(), std::memory_order_seq_cst);
        const MutexLock lock(retiredMutex_);
        retired_.push_back(std::move(previous));
        hasRetired_.store(true, std::memory_order_seq_cst);
    }

    // Frees the retired versions when no reader is left. The destructors run
    // outside every lock, so they may read or publish this value.
    void reclaim() const EXCLUDES(retiredMutex_) {
        std::vector<std::unique_ptr<const T>> doomed;
        const MutexLock lock(retiredMutex_);
        if (readers_.load(std::memory_order_seq_cst) != 0) return;
        doomed.swap(retired_);
        hasRetired_.store(false, std::memory_order_seq_cst);
    }

    // Taken before retiredMutex_.
    Mutex writers_ ACQUIRED_BEFORE(retiredMutex_);
    std::unique_ptr<const T> owned_ GUARDED_BY(writers_);  // the current version
    std::atomic<const T*> current_;
    mutable std::atomic<long> readers_{0};
    // Held only to move versions in and out of the list, never while user
    // code runs.
    mutable Mutex retiredMutex_;
    mutable std::vector<std::unique_ptr<const T>> retired_ GUARDED_BY(retiredMutex_);
    mutable std::atomic<bool> hasRetired_{false};
};

}  // namespace ulvo
