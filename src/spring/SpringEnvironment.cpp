/*
 * Builds the Linux SpringEnvironment: the kernel name and release from uname, a vendor identifier
 * kept in a file under the app home's Library folder, and the fixed desktop WebKit user agent.
 * vendorIdentifierIn reuses the stored text only if it is already canonical; otherwise it writes a
 * fresh random UUID atomically and returns it, or returns nothing if that write fails.
 */
#include "spring/SpringEnvironment.h"

#include <sys/utsname.h>

#include "base/Uuid.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

constexpr const char* kVendorIdentifierFile = "identifierForVendor";

// The stored identifier is kept only in the form this code writes: upper-case.
bool isStoredIdentifier(std::string_view text) {
    // Text that does not parse has no canonical form, so it fails this test too and a new
    // identifier replaces it.
    return canonicalUuid(text) == text;
}

}  // namespace

std::optional<std::string> SpringEnvironment::vendorIdentifierIn(const AppHome& home) {
    const auto file = home.library() / kVendorIdentifierFile;
    if (const auto stored = files::read(file); stored.hasValue()) {
        std::string text = stored.value();
        // Strips every trailing CR or LF, such as the "\n" the write below appends, before the
        // canonical check.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (isStoredIdentifier(text)) return text;
    }
    std::string identifier = randomUuid();
    if (const Status written = files::writeAtomically(file, identifier + "\n"); !written.ok()) {
        // An identifier that changes every run would count one device many
        // times; better none.
        Log::format("spring: cannot store the vendor identifier: {}", written.error().describe());
        return std::nullopt;
    }
    return identifier;
}

SpringEnvironment SpringEnvironment::linuxDefaults(const AppHome& home) {
    SpringEnvironment environment;
    utsname names{};
    // If uname fails, systemName and systemVersion stay empty strings.
    if (::uname(&names) == 0) {
        environment.systemName = names.sysname;
        environment.systemVersion = names.release;
    }
    environment.vendorIdentifier = vendorIdentifierIn(home);
    environment.webViewUserAgent = [] { return std::string(kDesktopWebKitUserAgent); };
    return environment;
}

}  // namespace ulvo
