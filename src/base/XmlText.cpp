/*
 * Walks text one UTF-8 sequence at a time with sequenceAt, and repair() emits either the original
 * bytes of each sequence or U+FFFD in their place. The public functions share this walk: validUtf8
 * replaces only invalid UTF-8, xmlCharacters also replaces code points XML 1.0 excludes, and
 * appendEscaped escapes markup characters in the emitted pieces.
 */
#include "base/XmlText.h"

#include <cstdint>

namespace ulvo::xmltext {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at `at` and its code point; a
// length of 0 means invalid, with `bad` the number of bytes that form its
// maximal invalid part (at least 1).
struct Sequence {
    std::size_t length = 0;
    std::size_t bad = 1;
    char32_t codePoint = 0;
};

Sequence sequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // ASCII is a one-byte sequence; leads 0x80 to 0xC1 and 0xF5 to 0xFF fall to the last branch
    // and count as one invalid byte.
    if (lead < 0x80) return {1, 0, lead};
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool inRange = at + i < text.size() && byte(at + i) >= (i == 1 ? low : 0x80) &&
                             byte(at + i) <= (i == 1 ? high : 0xBF);
        // A byte that is missing or out of range at position i makes the first i bytes the invalid
        // part: for E2 82 41, bad is 2, one U+FFFD replaces E2 82, and 41 is read again as A.
        if (!inRange) return {0, i, 0};
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    return {length, 0, value};
}

bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls `emit` with each piece of the repaired text, in order.
template <typename Emit>
void repair(std::string_view text, bool xmlOnly, Emit&& emit) {
    std::size_t at = 0;
    while (at < text.size()) {
        const Sequence sequence = sequenceAt(text, at);
        if (sequence.length == 0) {
            emit(kReplacement);
            at += sequence.bad;
        } else if (xmlOnly && !isXmlCharacter(sequence.codePoint)) {
            emit(kReplacement);
            // A well-formed but excluded character, such as U+0001 or U+FFFE, is skipped whole and
            // replaced once.
            at += sequence.length;
        } else {
            emit(text.substr(at, sequence.length));
            at += sequence.length;
        }
    }
}

bool holdsOnly(std::string_view text, bool xmlOnly) {
    for (std::size_t at = 0; at < text.size();) {
        const Sequence sequence = sequenceAt(text, at);
        if (sequence.length == 0 || (xmlOnly && !isXmlCharacter(sequence.codePoint))) {
            return false;
        }
        at += sequence.length;
    }
    return true;
}

std::string repaired(std::string_view text, bool xmlOnly) {
    // Text with nothing to replace is copied without the piece-by-piece walk.
    if (holdsOnly(text, xmlOnly)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    repair(text, xmlOnly, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace

std::string validUtf8(std::string_view text) {
    return repaired(text, false);
}

std::string xmlCharacters(std::string_view text) {
    return repaired(text, true);
}

bool holdsOnlyXmlCharacters(std::string_view text) {
    return holdsOnly(text, true);
}

void appendEscaped(std::string& out, std::string_view text) {
    repair(text, true, [&](std::string_view piece) {
        // Every piece is non-empty, and a multi-byte piece or the replacement starts with a byte
        // of 0x80 or above, so only single ASCII characters reach the escapes.
        switch (piece.front()) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += piece;
        }
    });
}

}  // namespace ulvo::xmltext
