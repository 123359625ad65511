// The tag's debug transcript: what the hit queue did with each hit, as text,
// while the tag's debug switch is on. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/Mutex.h"

namespace ulvo {

class ATTranscript {
  public:
    std::string text() const EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        return text_;
    }
    void append(std::string_view more) EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        text_ += more;
    }

  private:
    mutable Mutex mutex_;
    std::string text_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
