// Every read of "now" goes through a Clock, so tests can fake time.
#pragma once

#include <atomic>

#include "base/Value.h"

namespace ulvo {

class Clock {
  public:
    virtual ~Clock() = default;
    // Wall-clock time. Thread-safe.
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
  public:
    Date now() const override;
};

// A clock that moves only when told. Thread-safe.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(Date start = Date{1'800'000'000.0}) : seconds_(start.secondsSince1970) {}
    Date now() const override { return Date{seconds_.load()}; }
    void set(Date date) { seconds_.store(date.secondsSince1970); }
    void advance(double seconds);

  private:
    std::atomic<double> seconds_;
};

}  // namespace ulvo
