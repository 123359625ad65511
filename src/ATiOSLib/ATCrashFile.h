// The crash flag file of the app home, Documents/ATCrash.txt: "1" once a
// process died of a crash, "0" once the next process has reported it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/AppHome.h"

namespace ulvo {

class ATCrashFile {
  public:
    static std::filesystem::path path(const AppHome& home);
    // Errors are ignored: a missing mark only means no crash is reported.
    static void write(const AppHome& home, const std::string& text);
    // Nullopt when the file cannot be read (none yet).
    static std::optional<std::string> content(const AppHome& home);
    // Marks the file on an uncaught exception or a fatal signal (see
    // ATCrashRecorder), then ends the process.
    static void installRecorder(const AppHome& home);
};

}  // namespace ulvo
