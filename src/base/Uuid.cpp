/*
 * Produces upper-case 8-4-4-4-12 UUID text, either from 16 random bytes with the version 4 and
 * variant bits set, or from given bytes as they are, and checks and upper-cases existing UUID
 * text.
 */
#include "base/Uuid.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace ulvo {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

bool isDashAt(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

std::string randomUuid() {
    std::array<std::uint8_t, 16> bytes{};
    // The kernel's random source (getrandom waits until it is seeded): a
    // request this small is answered whole or not at all.
    ssize_t got = -1;
    do {
        got = ::getrandom(bytes.data(), bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("the system's random source gave no bytes for a UUID");
    }
    // Keeps the low nibble of byte 6 and sets its high nibble to 4; byte 8 keeps its low six bits
    // and gets binary 10 in its top two.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuidText(bytes);
}

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones
        // isDashAt checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kUpperDigits[bytes[i] >> 4];
        text += kUpperDigits[bytes[i] & 0xF];
    }
    return text;
}

std::optional<std::string> canonicalUuid(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string canonical;
    canonical.reserve(36);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isDashAt(i) ? c != '-' : !std::isxdigit(c)) return std::nullopt;
        canonical += static_cast<char>(std::toupper(c));
    }
    return canonical;
}

}  // namespace ulvo
