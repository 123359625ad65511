// A value that one writer at a time replaces as a whole while any number of
// readers read it without taking a lock.
//
// Readers get a reference to an immutable version, valid for the lifetime of
// this object: replaced versions are retired, not freed, until the end. That
// keeps reads wait-free (one atomic load) at the cost of keeping each
// version; it suits values that change a handful of times per run (the
// configuration tree, the tracking adapter list).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ulvo {

template <typename T>
class PublishedValue {
  public:
    explicit PublishedValue(T initial) { publish(std::move(initial)); }
    PublishedValue(const PublishedValue&) = delete;
    PublishedValue& operator=(const PublishedValue&) = delete;

    // The current version. Wait-free; callable from any thread.
    const T& load() const { return *current_.load(std::memory_order_acquire); }

    // Publishes a new version. Writers are serialised among themselves.
    void store(T next) {
        const std::lock_guard lock(writers_);
        publish(std::move(next));
    }

    // Replaces the value with `change(current)`, as one step among writers.
    template <typename Change>
    void update(Change&& change) {
        const std::lock_guard lock(writers_);
        publish(change(load()));
    }

  private:
    void publish(T next) {
        versions_.push_back(std::make_unique<const T>(std::move(next)));
        current_.store(versions_.back().get(), std::memory_order_release);
    }

    std::atomic<const T*> current_{nullptr};
    std::mutex writers_;
    std::vector<std::unique_ptr<const T>> versions_;
};

}  // namespace ulvo
