// Marks the crash flag file when the process dies of an uncaught exception
// or a fatal signal, so that the next process reports the crash.
//
// The handlers are process-wide, as the signals they catch are.
#pragma once

#include <filesystem>

namespace ulvo {

class ATCrashRecorder {
  public:
    // Installs the handlers for `crashFile`. An uncaught exception writes "1"
    // and ends the process with status 1; SIGABRT, SIGBUS, SIGFPE, SIGILL,
    // SIGPIPE, SIGSEGV and SIGTRAP write "1" and end it with the signal's
    // number as status. A second call only changes the file.
    static void install(const std::filesystem::path& crashFile);
};

}  // namespace ulvo
