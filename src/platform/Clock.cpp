/*
 * Reads wall-clock time as fractional epoch seconds and moves a FakeClock forward without losing
 * advances made at the same time by other threads.
 */
#include "platform/Clock.h"

#include <chrono>

namespace ulvo {

Date SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(since).count()};
}

void FakeClock::advance(double seconds) {
    double current = seconds_.load();
    // A failed exchange reloads current with the latest value, so the loop retries until its
    // addition lands.
    while (!seconds_.compare_exchange_weak(current, current + seconds)) {
    }
}

}  // namespace ulvo
