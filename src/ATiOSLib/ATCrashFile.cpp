#include "ATiOSLib/ATCrashFile.h"

#include <utility>

#include "ATiOSLib/ATCrashRecorder.h"
#include "platform/Files.h"
#include "platform/Platform.h"

namespace ulvo {

std::filesystem::path ATCrashFile::path(Platform& platform) {
    return platform.home().documents() / "ATCrash.txt";
}

void ATCrashFile::write(Platform& platform, const std::string& text) {
    (void)files::writeAtomically(path(platform), text);
}

std::optional<std::string> ATCrashFile::content(Platform& platform) {
    auto content = files::read(path(platform));
    if (!content.hasValue()) return std::nullopt;
    return std::move(content).value();
}

void ATCrashFile::installRecorder(Platform& platform) {
    ATCrashRecorder::install(path(platform));
}

}  // namespace ulvo
