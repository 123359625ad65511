#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <bitset>
#include <regex>
#include <set>

namespace ulvo {
namespace {

std::bitset<128> bitsOf(const std::string& text) {
    std::bitset<128> bits;
    std::size_t at = 0;
    for (const char c : text) {
        if (c == '-') continue;
        const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
        for (int b = 3; b >= 0; --b)
            bits[127 - at++] = (digit >> b) & 1;
    }
    return bits;
}

TEST(Uuid, RandomUuidsAreVersion4UpperCaseWithEveryRandomBitVarying) {
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    std::bitset<128> everOne;
    std::bitset<128> everZero;
    for (int i = 0; i < 256; ++i) {
        const std::string uuid = randomUuid();
        ASSERT_TRUE(std::regex_match(uuid, shape)) << uuid;
        seen.insert(uuid);
        const auto bits = bitsOf(uuid);
        everOne |= bits;
        everZero |= ~bits;
    }
    EXPECT_EQ(seen.size(), 256u);
    // Six bits are fixed (version and variant); the other 122 must each
    // have been seen both ways (the chance that one is not is about 2^-248).
    EXPECT_EQ((everOne & everZero).count(), 122u);
}

// The vendor identifier is a digest shown as a UUID: the bytes as they are.
TEST(Uuid, TextOfDigestBytes) {
    const std::array<std::uint8_t, 16> bytes = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
                                                0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x30};
    EXPECT_EQ(uuidText(bytes), "00012345-6789-ABCD-EFFE-DCBA98765430");
}

TEST(Uuid, CanonicalFormOfUuidTexts) {
    struct Case {
        std::string_view text;
        std::optional<std::string> canonical;
    };
    const Case cases[] = {
        {"0f4e3a1c-9b2d-4c6e-8a7f-1234567890ab", "0F4E3A1C-9B2D-4C6E-8A7F-1234567890AB"},
        {"0F4E3A1C-9B2D-4C6E-8A7F-1234567890AB", "0F4E3A1C-9B2D-4C6E-8A7F-1234567890AB"},
        {"0F4E3A1C9B2D4C6E8A7F1234567890AB", std::nullopt},     // no dashes
        {"0F4E3A1C-9B2D-4C6E-8A7F-1234567890A", std::nullopt},  // one digit short
        {"0F4E3A1C-9B2D-4C6E-8A7F-1234567890AG", std::nullopt},
        {"0F4E3A1C-9B2D-4C6E8-A7F-1234567890AB", std::nullopt},  // dash misplaced
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalUuid(c.text), c.canonical) << c.text;
}

}  // namespace
}  // namespace ulvo
