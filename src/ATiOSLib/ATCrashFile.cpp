/*
 * Builds the crash flag file's path under the app home's documents directory and reads, writes or
 * arms that file. Each of the other methods gets the path through path().
 */
#include "ATiOSLib/ATCrashFile.h"

#include <utility>

#include "ATiOSLib/ATCrashRecorder.h"
#include "platform/Files.h"

namespace ulvo {

std::filesystem::path ATCrashFile::path(const AppHome& home) {
    return home.documents() / "ATCrash.txt";
}

void ATCrashFile::write(const AppHome& home, const std::string& text) {
    (void)files::writeAtomically(path(home), text);
}

std::optional<std::string> ATCrashFile::content(const AppHome& home) {
    auto content = files::read(path(home));
    // A failed read gives nullopt, so a missing file and an unreadable one look the same to
    // callers.
    if (!content.hasValue()) return std::nullopt;
    return std::move(content).value();
}

void ATCrashFile::installRecorder(const AppHome& home) {
    ATCrashRecorder::install(path(home));
}

}  // namespace ulvo
