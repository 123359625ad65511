/*
 * Keeps a list of observer entries by name. A post copies the matching entries under the centre's
 * lock, then calls each one outside that lock, under the entry's own lock, and only while the
 * entry is alive. Ending an observation clears that flag under the same entry lock, so it waits
 * for a handler running on another thread. It then removes the entry from the centre, if the
 * centre can still be reached through its weak pointer.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <exception>

#include "platform/Log.h"
#include "platform/Platform.h"

namespace ulvo {

struct NotificationCenter::Observation::Entry {
    std::string name;
    Handler handler;
    // Held while the handler runs; recursive so a handler may end its own
    // observation.
    RecursiveMutex running;
    bool alive GUARDED_BY(running) = true;
};

NotificationCenter::Observation::Observation(std::weak_ptr<NotificationCenter> center,
                                             std::shared_ptr<Entry> entry)
    : center_(std::move(center)), entry_(std::move(entry)) {}

NotificationCenter::Observation::~Observation() {
    reset();
}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(
    Observation&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void NotificationCenter::Observation::reset() {
    if (!entry_) return;
    {
        // This waits for a handler of this entry that is running on another thread; the lock is
        // taken recursively when the handler itself ends its observation.
        const MutexLock wait(entry_->running);
        entry_->alive = false;
    }
    // When no shared_ptr owns the centre, this weak pointer is empty: the entry stays in the list,
    // but alive is false, so post skips it.
    if (const auto center = center_.lock()) center->remove(entry_);
    entry_.reset();
    center_.reset();
}

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter(Platform& platform) {
    return platform.shared<NotificationCenter>(
        [] { return std::make_shared<NotificationCenter>(); });
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, Handler handler) {
    auto entry = std::make_shared<Observation::Entry>();
    entry->name = std::move(name);
    entry->handler = std::move(handler);
    {
        const MutexLock lock(mutex_);
        entries_.push_back(entry);
    }
    return Observation(weak_from_this(), std::move(entry));
}

void NotificationCenter::post(const std::string& name, const void* object, const Value& userInfo) {
    // The matches are copied so handlers run with mutex_ released and may post or add observers;
    // an observer added during this post is not called by it.
    std::vector<std::shared_ptr<Observation::Entry>> matching;
    {
        const MutexLock lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->name == name) matching.push_back(entry);
        }
    }
    const Notification notification{name, object, userInfo};
    for (const auto& entry : matching) {
        const MutexLock running(entry->running);
        if (!entry->alive) continue;
        try {
            entry->handler(notification);
        } catch (const std::exception& e) {
            Log::format("notification {}: observer threw: {}", name, e.what());
        } catch (...) {
            Log::format("notification {}: observer threw an unknown exception", name);
        }
    }
}

void NotificationCenter::remove(const std::shared_ptr<Observation::Entry>& entry) {
    const MutexLock lock(mutex_);
    std::erase(entries_, entry);
}

}  // namespace ulvo
