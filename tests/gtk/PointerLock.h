// The display's pointer and keyboard are one for every test on it: a test
// that moves them holds this lock (a file lock per display) while it runs,
// so tests run side by side (ctest -j) never click into each other.
//
// The lock is never handed to child processes (servers, xdotool, the app,
// WebKit's helpers): a child that outlived its test would hold it for good
// and every later test on that display number would wait for it. Waiting is
// bounded; a test that cannot get the lock fails and names who holds it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace ulvo::test {

class PointerLock {
  public:
    static constexpr std::chrono::seconds kLongestWait{120};

    PointerLock() {
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none";
        for (char& c : display) {
            if (c == '/' || c == ':') c = '_';
        }
        path_ = "/tmp/ulvo-pointer-" + display + ".lock";
        fd_ = open(path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            problem_ = "cannot open " + path_;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                problem_ = "the pointer lock " + path_ + " is still held after " +
                           std::to_string(kLongestWait.count()) + " s by " + holder() +
                           " (a process left over from an earlier run?)";
                close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Who holds it, for the message of a test that waits in vain.
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd_, 0) == 0 && pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
            // Only a hint for a message: the lock holds without it.
        }
    }
    ~PointerLock() {
        if (fd_ >= 0) close(fd_);
    }
    PointerLock(const PointerLock&) = delete;
    PointerLock& operator=(const PointerLock&) = delete;

    // Empty once the lock is held; else why it is not.
    const std::string& problem() const { return problem_; }

  private:
    std::string holder() const {
        char text[32] = {};
        const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
        std::string pid = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
        while (!pid.empty() && pid.back() == '\n')
            pid.pop_back();
        return pid.empty() ? "an unknown process" : "process " + pid;
    }

    std::string path_;
    std::string problem_;
    int fd_ = -1;
};

}  // namespace ulvo::test
