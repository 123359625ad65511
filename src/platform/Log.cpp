#include "platform/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace ulvo {

namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<const Log::Sink> sink;
};

LogState& state() {
    static LogState s;
    return s;
}

void writeToStderr(std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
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
        const std::lock_guard lock(state().mutex);
        sink = state().sink;
    }
    if (sink && *sink) {
        (*sink)(message);
    } else {
        writeToStderr(message);
    }
}

Log::Sink Log::setSink(Sink sink) {
    const std::lock_guard lock(state().mutex);
    auto previous = state().sink ? *state().sink : Sink{};
    state().sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    return previous;
}

LogCapture::LogCapture(bool passThrough) {
    auto lines = lines_;
    auto previous = std::make_shared<Log::Sink>();
    *previous = Log::setSink([lines, previous, passThrough](std::string_view message) {
        {
            const std::lock_guard lock(lines->mutex);
            lines->lines.emplace_back(message);
        }
        if (!passThrough) return;
        if (*previous) {
            (*previous)(message);
        } else {
            writeToStderr(message);
        }
    });
    previous_ = *previous;
}

LogCapture::~LogCapture() {
    Log::setSink(previous_);
}

std::vector<std::string> LogCapture::lines() const {
    const std::lock_guard lock(lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    return count(fragment) > 0;
}

std::size_t LogCapture::count(std::string_view fragment) const {
    const std::lock_guard lock(lines_->mutex);
    std::size_t n = 0;
    for (const auto& line : lines_->lines) {
        if (line.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

void LogCapture::clear() {
    const std::lock_guard lock(lines_->mutex);
    lines_->lines.clear();
}

}  // namespace ulvo
