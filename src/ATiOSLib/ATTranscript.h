// The tag's debug transcript: what the hit queue did with each hit, as text,
// while the tag's debug switch is on. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace ulvo {

class ATTranscript {
  public:
    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    void append(std::string_view more) {
        const std::lock_guard lock(mutex_);
        text_ += more;
    }

  private:
    mutable std::mutex mutex_;  // guards text_
    std::string text_;
};

}  // namespace ulvo
