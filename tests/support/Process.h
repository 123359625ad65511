// Runs a program of this build as a child process and collects its output.
#pragma once

#include <string>
#include <vector>

namespace ulvo::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` (a path) with `arguments`, feeding `input` on stdin; waits.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {});

// Path of a program built in this tree, e.g. builtProgram("tools/ulvoctl/ulvoctl").
std::string builtProgram(const std::string& relativePath);

}  // namespace ulvo::test
