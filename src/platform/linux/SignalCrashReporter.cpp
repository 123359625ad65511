/*
 * Installs one crash handler for five fatal signals and writes a short text report when one
 * arrives. start builds a report path from the reports folder, the current time and the process
 * id, and copies it into a fixed static buffer so the handler never has to allocate. It then warms
 * up backtrace and registers the handler. On a fatal signal the handler opens that path and writes
 * the signal's abbreviation and up to 64 frames. It then restores the default action and raises
 * the signal again, so the process ends as that signal dictates.
 */
#include "platform/linux/SignalCrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>

#include "platform/Log.h"

namespace ulvo {

namespace {

// The report path is prepared before any crash: a signal handler may only
// call async-signal-safe functions.
std::array<char, 4096> reportPath{};

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// write may accept fewer bytes than asked, so the loop advances past what was written; an error or
// a zero-byte write ends the loop, leaving the report cut short.
void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Runs inside the signal and so sticks to open, write, close, raise and backtrace_symbols_fd,
// which writes symbols straight to the descriptor without allocating.
void onFatalSignal(int signal) {
    const int fd = ::open(reportPath.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const char* name = sigabbrev_np(signal);
        // 10 is the length of "crash: SIG"; with the abbreviation "SEGV" the first line reads
        // "crash: SIGSEGV".
        writeAll(fd, "crash: SIG", 10);
        if (name) writeAll(fd, name, std::strlen(name));
        writeAll(fd, "\nbacktrace:\n", 12);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // Die as the signal would have made the process die.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

SignalCrashReporter::SignalCrashReporter(std::filesystem::path reportsFolder)
    : folder_(std::move(reportsFolder)) {}

void SignalCrashReporter::start(const std::vector<std::string>& kits) {
    // Only the first call installs handlers and builds a path; later calls return at once.
    if (started_) return;
    started_ = true;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const auto path = (folder_ / ("crash-" + std::to_string(std::time(nullptr)) + "-" +
                                  std::to_string(::getpid()) + ".txt"))
                          .string();
    // The size + 1 bytes copy the terminating null that open needs; a path of 4096 characters or
    // more is not copied.
    if (path.size() < reportPath.size())
        std::memcpy(reportPath.data(), path.c_str(), path.size() + 1);
    // Load the unwinder now, not inside the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the handler starts, so a second fault inside the
    // handler ends the process instead of re-entering it.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    Log::format("crash reporting started with {} kit(s); reports go to {}", kits.size(),
                folder_.string());
}

}  // namespace ulvo
