// The crash flag file of the app home, Documents/ATCrash.txt: "1" once a
// process died of a crash, "0" once the next process has reported it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ulvo {

class Platform;

class ATCrashFile {
  public:
    static std::filesystem::path path(Platform& platform);
    // Errors are ignored: a missing mark only means no crash is reported.
    static void write(Platform& platform, const std::string& text);
    // Nullopt when the file cannot be read (none yet).
    static std::optional<std::string> content(Platform& platform);
    // Marks the file on an uncaught exception or a fatal signal (see
    // ATCrashRecorder), then ends the process.
    static void installRecorder(Platform& platform);
};

}  // namespace ulvo
