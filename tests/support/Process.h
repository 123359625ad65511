// Runs a program of this build as a child process and collects its output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ulvo::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` (a path) with `arguments`, feeding `input` on stdin; waits
// up to `timeout`, then kills it (its stderr then says so).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {},
                         std::chrono::seconds timeout = std::chrono::seconds(240));

// A program of this build running beside the test: its stdout is read line
// by line, its stderr goes to the test's (or is read with stdout); its stdin
// is the test's, or a pipe the test writes with writeInput(). Ended (SIGTERM)
// when destroyed, or when the test process ends.
class ChildProcess {
  public:
    enum class Read { Stdout, StdoutAndStderr };
    enum class Input { Inherited, Pipe };
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Read read = Read::Stdout, Input input = Input::Inherited);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line of output, from the start, that contains `text` (the
    // `occurrence`-th such line); waits for it up to `timeout`. Nothing when
    // it did not come or the program ended first.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout,
                                           std::size_t occurrence = 1);
    // Writes to its standard input (with Input::Pipe; open until closeInput()).
    void writeInput(const std::string& text);
    void closeInput();
    // Everything it printed so far.
    const std::string& output();
    // Waits up to `timeout` for the program to end (then kills it); its exit
    // code, or 128 + the signal that ended it.
    int wait(std::chrono::milliseconds timeout);
    pid_t pid() const { return pid_; }
    // Sends `signal` and waits for the end.
    int stop(int signal);

  private:
    // Reads what is there, waiting up to `timeoutMs` for more.
    void readOutput(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> exitCode_;
};

// Path of a program built in this tree, e.g. builtProgram("tools/ulvoctl/ulvoctl").
std::string builtProgram(const std::string& relativePath);

}  // namespace ulvo::test
