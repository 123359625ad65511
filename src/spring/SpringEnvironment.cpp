#include "spring/SpringEnvironment.h"

#include <sys/utsname.h>

#include <cstdio>
#include <random>

#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

constexpr const char* kVendorIdentifierFile = "identifierForVendor";

bool isUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// A random (version 4) UUID in the platform's upper-case text form.
std::string randomUuid() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes)
        b = static_cast<unsigned char>(byte(device));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

std::optional<std::string> SpringEnvironment::vendorIdentifierIn(const AppHome& home) {
    const auto file = home.library() / kVendorIdentifierFile;
    if (const auto stored = files::read(file); stored.hasValue()) {
        std::string text = stored.value();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (isUuidText(text)) return text;
    }
    std::string identifier = randomUuid();
    if (const auto error = files::writeAtomically(file, identifier + "\n")) {
        // An identifier that changes every run would count one device many
        // times; better none.
        Log::format("spring: cannot store the vendor identifier: {}", error->describe());
        return std::nullopt;
    }
    return identifier;
}

SpringEnvironment SpringEnvironment::linuxDefaults(const AppHome& home) {
    SpringEnvironment environment;
    utsname names{};
    if (::uname(&names) == 0) {
        environment.systemName = names.sysname;
        environment.systemVersion = names.release;
    }
    environment.vendorIdentifier = vendorIdentifierIn(home);
    environment.webViewUserAgent = [] { return std::string(kDesktopWebKitUserAgent); };
    return environment;
}

}  // namespace ulvo
