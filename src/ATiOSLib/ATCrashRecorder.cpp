/*
 * Copies the crash file path into a static buffer, then installs a terminate handler and a set of
 * signal handlers. Each handler writes "1" to that file with raw system calls and ends the process
 * with _exit, so no destructors or atexit handlers run. install() must run before a crash for
 * anything to be written.
 */
#include "ATiOSLib/ATCrashRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>

namespace ulvo {

namespace {

// The path lives in a fixed buffer: a signal handler may not allocate.
char crashPath[4096];

void markCrash() {
    // O_TRUNC leaves the file holding exactly "1", whatever it held before. A failed open returns
    // quietly and the process still exits.
    const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, "1", 1);
    (void)written;
    ::close(fd);
}

void onSignal(int signal) {
    markCrash();
    ::_exit(signal);
}

void onTerminate() {
    markCrash();
    ::_exit(1);
}

}  // namespace

void ATCrashRecorder::install(const std::filesystem::path& crashFile) {
    const std::string path = crashFile.string();
    // The path must fit with its terminating NUL. A 4096-byte path fails because 4096 >= 4096, and
    // then no handler is installed at all.
    if (path.size() >= sizeof crashPath) return;
    std::memcpy(crashPath, path.c_str(), path.size() + 1);
    // The path is copied before any handler is set, so no handler can see a half-written buffer.
    std::set_terminate(&onTerminate);
    for (const int signal : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGPIPE, SIGSEGV, SIGTRAP}) {
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace ulvo
