/*
 * Sends every log line to a replaceable sink or, when none is set, to stderr with a local
 * timestamp and the process and thread ids. The sink sits in a shared_ptr that is copied out under
 * the mutex, so write calls it without the lock and a concurrent setSink cannot destroy it
 * mid-call. LogCapture installs a sink that records lines and can forward them to the sink it
 * replaced, which it restores when destroyed.
 */
#include "platform/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "base/Mutex.h"

namespace ulvo {

namespace {

struct LogState {
    Mutex mutex;
    std::shared_ptr<const Log::Sink> sink GUARDED_BY(mutex);
};

LogState& state() {
    static LogState s;
    return s;
}

void writeToStderr(std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second: 1234567 ms since the epoch gives 567, printed as
    // ".567".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    // localtime_r fills a local struct instead of a shared static one, since several threads may
    // log at once.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string line =
        fmt::format("{}.{:03d} ulvo[{}:{}] {}\n", stamp, static_cast<int>(millis), getpid(),
                    static_cast<long>(syscall(SYS_gettid)), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void Log::write(std::string_view message) {
    std::shared_ptr<const Sink> sink;
    {
        LogState& shared = state();
        const MutexLock lock(shared.mutex);
        sink = shared.sink;
    }
    // A sink holding an empty function counts as no sink.
    if (sink && *sink) {
        (*sink)(message);
    } else {
        writeToStderr(message);
    }
}

Log::Sink Log::setSink(Sink sink) {
    LogState& shared = state();
    const MutexLock lock(shared.mutex);
    // Hands back a copy of the old function, empty when none was set, so the caller can put it
    // back later.
    auto previous = shared.sink ? *shared.sink : Sink{};
    shared.sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    return previous;
}

LogCapture::LogCapture(bool passThrough) {
    // The sink captures its own copy of lines_ rather than this.
    auto lines = lines_;
    // Held until the previous sink is known: a line logged meanwhile on
    // another thread waits for it.
    const MutexLock hold(lines->mutex);
    previous_ = Log::setSink([lines, passThrough](std::string_view message) {
        Log::Sink previous;
        {
            const MutexLock lock(lines->mutex);
            lines->lines.emplace_back(message);
            // Read under the lock because the constructor stores the forward target only after
            // setSink has returned.
            if (passThrough) previous = lines->previous;
        }
        if (!passThrough) return;
        if (previous) {
            previous(message);
        } else {
            writeToStderr(message);
        }
    });
    lines->previous = previous_;
}

LogCapture::~LogCapture() {
    // Restores the sink that was active when this capture was made.
    Log::setSink(previous_);
}

std::vector<std::string> LogCapture::lines() const {
    const MutexLock lock(lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    return count(fragment) > 0;
}

std::size_t LogCapture::count(std::string_view fragment) const {
    const MutexLock lock(lines_->mutex);
    std::size_t n = 0;
    for (const auto& line : lines_->lines) {
        if (line.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

void LogCapture::clear() {
    const MutexLock lock(lines_->mutex);
    lines_->lines.clear();
}

}  // namespace ulvo
