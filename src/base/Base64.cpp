/*
 * Encodes bytes as standard Base64 with padding. Each full 3-byte group becomes four characters,
 * and a 1-byte or 2-byte tail becomes four characters ending in "==" or "=" respectively.
 */
#include "base/Base64.h"

namespace ulvo {

std::string base64Encode(const Data& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // This is the exact output length: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group =
            std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 0x3f];
        out += kDigits[(group >> 6) & 0x3f];
        out += kDigits[group & 0x3f];
    }
    // Empty input skips both the loop and the tail, so the result is an empty string.
    const std::size_t left = bytes.size() - at;
    if (left > 0) {
        const std::uint32_t group =
            std::uint32_t{bytes[at]} << 16 | (left == 2 ? std::uint32_t{bytes[at + 1]} << 8 : 0);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 0x3f];
        out += left == 2 ? kDigits[(group >> 6) & 0x3f] : '=';
        out += '=';
    }
    return out;
}

}  // namespace ulvo
