/*
 * Runs built programs as child processes wired through pipes. runProcess feeds a whole input and
 * collects stdout and stderr apart until both close or a time-out kills the child, then returns
 * them with the exit code. ChildProcess keeps a child running while a test talks to it. It holds
 * the read end of its output, with stderr merged on request, and optionally a write end for stdin,
 * and gathers output into output_ as it reads. Once waited, the exit code is cached and returned
 * by later wait or stop calls.
 */
#include "support/Process.h"

#include "support/SourceTree.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace ulvo::test {

namespace {

// In a forked child: becomes `program`, or ends with 127. It ends with the
// test: a server or an app left behind when a test is killed (a time-out)
// would hold the test's output pipe, ports and locks for good.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& arguments,
                              pid_t parent) {
    // The death signal is set before the parent check, so a parent that ended between fork and
    // prctl is caught by the check rather than missed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execv returns only when the program could not be started.
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string builtProgram(const std::string& relativePath) {
    return (buildDirectory() / relativePath).string();
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, std::chrono::seconds timeout) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these descriptors out of the executed program; the dup2 copies onto 0, 1 and
    // 2 do not carry the flag, so only the standard streams survive exec.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execProgram(program, arguments, parent);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    std::size_t written = 0;
    // With no input, stdin closes at once so the child sees end of file; otherwise writing is
    // interleaved with reading so neither side blocks on a full pipe.
    if (input.empty()) close(in[1]);
    bool inputOpen = !input.empty();
    pollfd fds[3] = {
        {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
    // Counts the output pipes still open; the loop ends when the child has closed both, not when
    // input is done.
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Hung: ended, and said so where the test prints what it got.
            kill(pid, SIGKILL);
            timedOut = true;
            break;
        }
        // Polls at most a second at a time so the deadline is checked again; a zero or failed poll
        // just loops.
        if (poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error closes that stream and counts it done.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A write error or the last byte closes stdin, giving the child end of file.
            if (n <= 0 || written == input.size()) {
                close(in[1]);
                fds[2].fd = -1;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0) close(fds[i].fd);
    }
    if (fds[2].fd >= 0) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal gives 128 plus its number: killed by SIGKILL (9) on time-out, the code is 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (timedOut) {
        result.err += "\n[test] " + program + " did not end within " +
                      std::to_string(timeout.count()) + " s: killed\n";
    }
    return result;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           Read read, Input input) {
    int out[2];
    int in[2] = {-1, -1};
    // Only stdout is captured, with stderr joined to it when asked; a stdin pipe exists only for
    // Input::Pipe.
    if (pipe2(out, O_CLOEXEC) || (input == Input::Pipe && pipe2(in, O_CLOEXEC))) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(out[1], 1);
        if (read == Read::StdoutAndStderr) dup2(out[1], 2);
        if (input == Input::Pipe) dup2(in[0], 0);
        execProgram(program, arguments, parent);
    }
    close(out[1]);
    out_ = out[0];
    // Non-blocking, so readOutput can drain what is there without hanging.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    if (input == Input::Pipe) {
        close(in[0]);
        in_ = in[1];
    }
}

ChildProcess::~ChildProcess() {
    closeInput();
    // A child not yet waited for is sent SIGTERM and reaped, up to ten seconds before SIGKILL.
    if (!exitCode_) stop(SIGTERM);
    if (out_ >= 0) close(out_);
}

void ChildProcess::writeInput(const std::string& text) {
    // A child that has already ended must not take the test down with it.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (in_ >= 0 && written < text.size()) {
        const ssize_t n = write(in_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return;
        if (n < 0) throw std::runtime_error("cannot write to the child's stdin");
        written += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// Waits up to timeoutMs for data, then reads until the pipe is empty, so one call can take several
// chunks.
void ChildProcess::readOutput(int timeoutMs) {
    if (out_ < 0) return;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0)
        output_.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) {  // every writer has gone
        close(out_);
        out_ = -1;
    }
}

// Each pass rescans output_ from the start for complete lines containing text and returns the
// occurrence-th one (1 for the first); an unfinished last line is not looked at. Between passes it
// reads for at most 100 ms.
std::optional<std::string> ChildProcess::waitForLine(const std::string& text,
                                                     std::chrono::milliseconds timeout,
                                                     std::size_t occurrence) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t lineStart = 0;
        std::size_t seen = 0;
        for (std::size_t end; (end = output_.find('\n', lineStart)) != std::string::npos;
             lineStart = end + 1) {
            const std::string line = output_.substr(lineStart, end - lineStart);
            if (line.find(text) != std::string::npos && ++seen == occurrence) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // With out_ closed no more output can come, so waiting longer cannot help.
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        readOutput(static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

const std::string& ChildProcess::output() {
    readOutput(0);
    return output_;
}

// Checks without blocking and reads output between checks so a child blocked on a full pipe can
// finish; past the deadline it is killed and reaped, and if reaping fails the code is -1.
int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exitCode_) return *exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            ended = waitpid(pid_, &status, 0);
            break;
        }
        readOutput(20);
    }
    readOutput(0);
    exitCode_ = ended != pid_       ? -1
                : WIFEXITED(status) ? WEXITSTATUS(status)
                                    : 128 + WTERMSIG(status);
    return *exitCode_;
}

int ChildProcess::stop(int signal) {
    if (exitCode_) return *exitCode_;
    kill(pid_, signal);
    return wait(std::chrono::seconds(10));
}

}  // namespace ulvo::test
