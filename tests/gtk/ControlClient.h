// A driver's end of the desktop shell's control socket: one command out,
// one JSON line back.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "base/Json.h"
#include "base/Value.h"

namespace ulvo::test {

// One connection, made as soon as the socket accepts (up to 30 s). An answer
// that takes longer than 30 s counts as none: a hung app fails the test.
class ControlClient {
  public:
    explicit ControlClient(const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const timeval wait{30, 0};
                setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
                return;
            }
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ControlClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

    Value send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        std::string answer;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n')
            answer += c;
        if (c != '\n') {
            std::fprintf(stderr, "[test] no answer to `%s` within 30 s\n", command.c_str());
            return {};
        }
        const auto decoded = json::decode(answer);
        return decoded.hasValue() ? decoded.value() : Value();
    }

    // Asks `command` until `accept` takes the answer (the page settles).
    Value sendUntil(const std::string& command, const std::function<bool(const Value&)>& accept) {
        Value answer;
        for (int i = 0; i < 200; ++i) {
            answer = send(command);
            if (accept(answer)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return answer;
    }

  private:
    int fd_ = -1;
};

}  // namespace ulvo::test
