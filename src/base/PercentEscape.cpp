/*
 * Converts bytes to and from "%XX" escapes. appendPercentEscaped does the work for percentEscape,
 * while percentUnescape reverses it and refuses the whole text on one malformed escape.
 */
#include "base/PercentEscape.h"

namespace ulvo {

namespace {

bool isAsciiAlphanumeric(char c) {
    // Compares char ranges directly, so, unlike std::isalnum, the result never depends on the
    // locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::string percentEscape(std::string_view text, std::string_view allowed) {
    std::string out;
    appendPercentEscaped(text, allowed, out);
    return out;
}

void appendPercentEscaped(std::string_view text, std::string_view allowed, std::string& out) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Reserves for the case where nothing needs escaping; each escaped byte adds two more bytes.
    out.reserve(out.size() + text.size());
    for (const char c : text) {
        if (isAsciiAlphanumeric(c) || allowed.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Writes the high nibble, then the low one: the UTF-8 bytes of "é", C3 A9, become
        // "%C3%A9".
        const char escape[3] = {'%', kDigits[byte >> 4], kDigits[byte & 0xf]};
        out.append(escape, 3);
    }
}

std::optional<std::string> percentUnescape(std::string_view text) {
    std::string out;
    // Decoded output is never longer than the input.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" with fewer than two bytes after it, as at the end of "50%", fails the whole
        // decode.
        if (text.size() - i < 3) return std::nullopt;
        const std::optional<int> high = hexValue(text[i + 1]);
        const std::optional<int> low = hexValue(text[i + 2]);
        if (!high || !low) return std::nullopt;
        out += static_cast<char>(*high << 4 | *low);
        // Skips the two digits, since the loop's ++i only moves past one of them, so "%41b"
        // decodes to "Ab".
        i += 2;
    }
    return out;
}

}  // namespace ulvo
