// The display's pointer and keyboard are one for every test on it: a test
// that moves them holds this lock (a file lock per display) while it runs,
// so tests run side by side (ctest -j) never click into each other.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ulvo::test {

class PointerLock {
  public:
    PointerLock() {
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none";
        for (char& c : display) {
            if (c == '/' || c == ':') c = '_';
        }
        fd_ = open(("/tmp/ulvo-pointer-" + display + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~PointerLock() {
        if (fd_ >= 0) close(fd_);
    }
    PointerLock(const PointerLock&) = delete;
    PointerLock& operator=(const PointerLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace ulvo::test
