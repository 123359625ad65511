/*
 * Checks how splitHit cuts a long hit into numbered pieces that each fit a size limit, then covers
 * escaping, digests, identifiers and time formatting. The split tests build hits from a fixed head
 * plus parameters of known length. splitHit takes the hit, the length of the time value and a
 * piece identifier. It returns the pieces, followed by the head alone.
 */
#include "ATiOSLib/ATTools.h"

#include <gtest/gtest.h>

#include <regex>

namespace ulvo {
namespace {

// Length of an olt value, passed so splitHit can keep room for the time in every piece.
constexpr std::size_t kTime = 17;  // "1800000000.000000"
const std::string kHead = "http://logc1.xiti.com/hit.xitif?s=123456";

// Builds "&name=" followed by valueLength copies of fill; "x1" with 1000 gives 1004 characters.
std::string parameter(const std::string& name, std::size_t valueLength, char fill = 'v') {
    return "&" + name + "=" + std::string(valueLength, fill);
}

TEST(ATToolsSplitHit, ListValueThatFitsGoesWholeIntoTheLastPieceWithTrailingSeparator) {
    const std::string hit = kHead + parameter("x1", 1000) + parameter("x2", 1000) + "&stc=a,b,c" +
                            "&olt=1800000000.000000";
    // Each 1004-character parameter needs a piece of its own, so the hit yields two pieces plus
    // the head.
    const auto pieces = ATTools::splitHit(hit, kTime, "1234");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces.back(), kHead);
    EXPECT_EQ(pieces[0], "&mh=1-2-1234" + parameter("x1", 1000));
    EXPECT_EQ(pieces[1], "&mh=2-2-1234" + parameter("x2", 1000) + "&stc=a,b,c,");
    // The first-attempt time is dropped: each piece gets its own when sent.
    for (const auto& piece : pieces)
        EXPECT_EQ(piece.find("olt"), std::string::npos);
}

TEST(ATToolsSplitHit, PiecesAreNumberedWithOneIdentifier) {
    const std::string hit =
        kHead + parameter("a", 1000) + parameter("b", 1000) + parameter("c", 1000);
    // mh carries the piece number, the count and the identifier: 1-3-93012345 for the first of
    // three.
    const auto pieces = ATTools::splitHit(hit, kTime, "93012345");
    ASSERT_EQ(pieces.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].rfind("&mh=" + std::to_string(i + 1) + "-3-93012345&", 0), 0u)
            << pieces[i];
    }
}

TEST(ATToolsSplitHit, ParameterTooLongForAPieceIsMarked) {
    // 1470 characters in all: with the time and the reserve it reaches 1500.
    const std::string component = "x1=" + std::string(1467, 'v');
    // Too long to share a piece, so the first piece holds only its mh marker and the second
    // carries the component flagged with mherr=1.
    const auto pieces = ATTools::splitHit(kHead + "&" + component, kTime, "7");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "&mh=1-2-7");
    EXPECT_EQ(pieces[1], "&mh=2-2-7&mherr=1" + component);

    // Beyond 1500 characters only the first 1500 are kept.
    const std::string huge = "x1=" + std::string(3000, 'v');
    const auto cut = ATTools::splitHit(kHead + "&" + huge, kTime, "7");
    EXPECT_EQ(cut[1], "&mh=2-2-7&mherr=1" + huge.substr(0, 1500));
}

TEST(ATToolsSplitHit, ListElementsSpreadOverPiecesUnderTheirName) {
    std::string elements;
    for (int i = 0; i < 6; ++i)
        elements += (i ? "," : "") + std::string(400, 'a' + i);
    const std::string tooLong(1480, 'z');
    const auto pieces =
        ATTools::splitHit(kHead + "&ati=" + elements + "," + tooLong + "&x=1", kTime, "5");
    // Every element appears once, each piece that holds some names the list.
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        joined += pieces[i];
        if (pieces[i].find(std::string(400, 'a')) != std::string::npos ||
            pieces[i].find(std::string(400, 'f')) != std::string::npos) {
            EXPECT_NE(pieces[i].find("&ati="), std::string::npos) << pieces[i];
        }
        // Every piece, joined to the head, stays within 1600 less 22 characters.
        EXPECT_LE(kHead.size() + pieces[i].size(), 1600u - 22u);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(joined.find(std::string(400, 'a' + i) + ","), std::string::npos) << i;
    }
    // The element that can never fit is replaced by the marker.
    EXPECT_NE(joined.find("mherr=1,"), std::string::npos);
    EXPECT_EQ(joined.find(tooLong), std::string::npos);
    // The short x=1 after the list ends up in the first piece.
    EXPECT_EQ(pieces[0].rfind("&mh=1-", 0), 0u);
    EXPECT_NE(pieces[0].find("&x=1"), std::string::npos);
}

TEST(ATTools, EscapingDigestsAndIdentifiers) {
    // Space, non-ASCII, # and % are encoded, while &, / and ? are kept.
    EXPECT_EQ(ATTools::addPercentEscapes("a&b c/é?#%"), "a&b%20c/%C3%A9?%23%25");
    // MD5 comes out in upper-case hex, SHA-256 in lower case.
    EXPECT_EQ(ATTools::md5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(ATTools::sha256Value("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // removeSpaces also lowercases the text.
    EXPECT_EQ(ATTools::removeSpaces("Ulvo OS X"), "ulvoosx");
    EXPECT_TRUE(std::regex_match(
        ATTools::uuidString(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}")));
    // The suffix is 3 to 13 digits.
    EXPECT_TRUE(std::regex_match(ATTools::mhidSuffixGenerator(Date{1'800'000'000}),
                                 std::regex("[0-9]{3,13}")));
    EXPECT_EQ(ATTools::formatSeconds(1'800'000'000.25), "1800000000.250000");
}

}  // namespace
}  // namespace ulvo
