/*
 * Tests percentEscape against each allowed set for URL components. Letters and digits are always
 * kept, and every other byte outside the set becomes "%" plus two upper-case hex digits.
 * percentUnescape must restore every byte value and reject malformed escapes.
 */
#include "base/PercentEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace ulvo {
namespace {

using namespace std::string_literals;

// Every printable ASCII character that is not a letter or digit.
constexpr std::string_view kPunctuation = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

TEST(PercentEscapeTest, EachSetKeepsOnlyItsComponentsCharacters) {
    struct Case {
        const char* name;
        std::string_view allowed;
        const char* escaped;
    };
    // The query and fragment sets agree. The path set also escapes ";" and "?". The host set keeps
    // "[" and "]" but escapes "/", "?" and "@". The unreserved set keeps only "-", ".", "_" and
    // "~".
    const Case cases[] = {
        {"query", kUrlQueryAllowed,
         "%20!%22%23$%25&'()*+,-./:;%3C=%3E?@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {"fragment", kUrlFragmentAllowed,
         "%20!%22%23$%25&'()*+,-./:;%3C=%3E?@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {"path", kUrlPathAllowed,
         "%20!%22%23$%25&'()*+,-./:%3B%3C=%3E%3F@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {"host", kUrlHostAllowed,
         "%20!%22%23$%25&'()*+,-.%2F:;%3C=%3E%3F%40[%5C]%5E_%60%7B%7C%7D~"},
        {"unreserved", kUrlUnreservedAllowed,
         "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%"
         "7D~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEscape(kPunctuation, c.allowed), c.escaped);
    }
}

TEST(PercentEscapeTest, EscapesEveryByteOutsideTheSetWithUpperCaseHex) {
    EXPECT_EQ(percentEscape("V\xC3\xA6rvarsel", kUrlQueryAllowed), "V%C3%A6rvarsel");
    EXPECT_EQ(percentEscape("\xC3\x98st og vest", kUrlUnreservedAllowed), "%C3%98st%20og%20vest");
    // The s suffix keeps the embedded NUL in the string, and it is escaped as %00 like any other
    // byte outside the set.
    EXPECT_EQ(percentEscape("a\0\n\x7F\xFFz"s, kUrlQueryAllowed), "a%00%0A%7F%FFz");
    // Even with an empty allowed set, letters and digits are left as they are.
    EXPECT_EQ(percentEscape("AZaz09", ""), "AZaz09");
    EXPECT_EQ(percentEscape("", kUrlQueryAllowed), "");
}

TEST(PercentEscapeTest, UnescapeReversesEscapeForEveryByte) {
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    // All 256 byte values go through escape and back, for the smallest and a larger allowed set.
    for (const std::string_view allowed : {kUrlUnreservedAllowed, kUrlQueryAllowed}) {
        EXPECT_EQ(percentUnescape(percentEscape(allBytes, allowed)), allBytes);
    }
    // Lower-case hex digits are decoded and "+" stays a plus rather than becoming a space.
    EXPECT_EQ(percentUnescape("V%c3%A6r+vind"), "V\xC3\xA6r+vind");
}

TEST(PercentEscapeTest, UnescapeRejectsMalformedEscapes) {
    // These cover a "%" with too few digits after it, digits that are not hex, and a "%" followed
    // by a second "%" or by a space.
    for (const char* text : {"%", "abc%", "%4", "a%4", "%zz", "%G0", "%0G", "%%41", "% 41"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(percentUnescape(text));
    }
}

}  // namespace
}  // namespace ulvo
