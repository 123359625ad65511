// Named notifications within the process, like the platform's notification
// centre: observers register for a name; a post calls each of them, on the
// posting thread, in the order they registered.
//
// An observation ends when its token is destroyed; once the destructor has
// returned, its handler does not run again (a handler running on another
// thread is waited for), so a handler may safely capture its owner.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "base/Value.h"

namespace ulvo {

class Platform;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by identity only
    Value userInfo;
};

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
  public:
    using Handler = std::function<void(const Notification&)>;

    class Observation {
      public:
        Observation() = default;
        ~Observation();
        Observation(Observation&& other) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        // Ends the observation now (the destructor does the same).
        void reset();

      private:
        friend class NotificationCenter;
        struct Entry;
        Observation(std::weak_ptr<NotificationCenter> center, std::shared_ptr<Entry> entry);
        std::weak_ptr<NotificationCenter> center_;
        std::shared_ptr<Entry> entry_;
    };

    // Observations end by themselves when the centre is owned by a shared_ptr
    // (as the default centre is); otherwise they only stop their handlers.
    // The platform's default centre (a shared instance of the platform).
    static std::shared_ptr<NotificationCenter> defaultCenter(Platform& platform);

    [[nodiscard]] Observation addObserver(std::string name, Handler handler) EXCLUDES(mutex_);
    // Thread-safe. Handlers that throw are logged; the others still run.
    void post(const std::string& name, const void* object = nullptr, const Value& userInfo = {})
        EXCLUDES(mutex_);

  private:
    void remove(const std::shared_ptr<Observation::Entry>& entry) EXCLUDES(mutex_);

    // Never held while a handler runs. A handler runs under its entry's own
    // lock and may post or observe, so that lock comes before this one.
    Mutex mutex_;
    std::vector<std::shared_ptr<Observation::Entry>> entries_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
