/*
 * Reads a Value as a boolean. A number is true when non-zero, a string is judged by its first
 * significant character, and every other kind is false.
 */
#include "base/BoolValue.h"

namespace ulvo {

bool boolValueOfText(std::string_view text) {
    std::size_t i = 0;
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // Only one sign is skipped, so "+-1" stops at '-' and reads false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // Text that is empty, or all zeros after the prefix, reads false; "  -000" is an example.
    if (i == text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool boolValue(const Value& value) {
    // The isNumber check keeps this branch to number values; strings fall through to the text
    // rule.
    if (const auto d = value.asReal(); d && value.isNumber()) return *d != 0;
    if (const std::string* s = value.asString()) return boolValueOfText(*s);
    return false;
}

}  // namespace ulvo
