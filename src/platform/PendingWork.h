// The work the app has started and not finished, wherever it runs: requests
// in flight, queued tag operations, measurements waiting to be sent. Each
// owner registers a probe counting its share while it lives; whoever waits
// for the app to settle asks count(). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ulvo {

class PendingWork {
  public:
    using Probe = std::function<std::size_t()>;

    // Keeps a probe registered while it lives. Probes run under the
    // registry's lock: a probe must not register or drop one itself.
    class Registration {
      public:
        Registration() = default;
        ~Registration() { reset(); }
        Registration(Registration&& other) noexcept = default;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        void reset();

      private:
        friend class PendingWork;
        struct Probes;
        Registration(std::weak_ptr<Probes> probes, std::uint64_t id)
            : probes_(std::move(probes)), id_(id) {}
        std::weak_ptr<Probes> probes_;
        std::uint64_t id_ = 0;
    };

    PendingWork();
    [[nodiscard]] Registration add(Probe probe);
    // The sum of every registered probe's count.
    std::size_t count() const;

  private:
    std::shared_ptr<Registration::Probes> probes_;
};

}  // namespace ulvo
