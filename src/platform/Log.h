// The diagnostic log: plain lines with fixed format strings, like the
// platform's NSLog. The log is process-wide, as the platform's is; a sink
// can be swapped in (tests capture lines with LogCapture).
//
// Line format on stderr: "2026-12-12 23:13:58.123 ulvo[1234:5678] <message>".
#pragma once

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mutex.h"

namespace ulvo {

class Log {
  public:
    using Sink = std::function<void(std::string_view message)>;

    // Writes one message (without trailing newline) to the current sink.
    static void write(std::string_view message);

    template <typename... Args>
    static void format(fmt::format_string<Args...> pattern, Args&&... args) {
        write(fmt::format(pattern, std::forward<Args>(args)...));
    }

    // Replaces the sink; returns the previous one. An empty sink restores
    // the default (stderr, the line format above).
    static Sink setSink(Sink sink);
};

// Collects every log line written while it lives (thread-safe), and puts the
// previous sink back when it goes. Lines still reach the previous sink when
// `passThrough` is set.
class LogCapture {
  public:
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const EXCLUDES(lines_->mutex);
    bool contains(std::string_view fragment) const EXCLUDES(lines_->mutex);
    std::size_t count(std::string_view fragment) const EXCLUDES(lines_->mutex);
    void clear() EXCLUDES(lines_->mutex);

  private:
    // Shared with the sink, which a writer on another thread may still hold
    // for a moment after this capture is gone. Taken before the log's own
    // lock.
    struct Lines {
        Mutex mutex;
        std::vector<std::string> lines GUARDED_BY(mutex);
        Log::Sink previous GUARDED_BY(mutex);  // where lines pass through to
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
    Log::Sink previous_;
};

}  // namespace ulvo
