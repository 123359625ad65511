// Inputs that once crashed a decoder, replayed on every run.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Json.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "support/SourceTree.h"

namespace ulvo {
namespace {

TEST(FuzzRegressions, StoredInputsDecodeOrFailCleanly) {
    const auto folder = test::sourceDirectory() / "tests/base/regressions";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto bytes = files::read(entry.path());
        ASSERT_TRUE(bytes.hasValue());
        (void)plist::decode(bytes.value());
        (void)json::decode(bytes.value());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(Plist, TextsWithANulCharacterAreRefused) {
    const std::string nulInXml =
        "<plist version=\"1.0\"><dict><key>a</key><string>x&#0;y</string></dict></plist>";
    EXPECT_FALSE(plist::decode(nulInXml).hasValue());
    const std::string nulKey =
        "<plist version=\"1.0\"><dict><key>a&#x00;</key><true/></dict></plist>";
    EXPECT_FALSE(plist::decode(nulKey).hasValue());
    const std::string plain =
        "<plist version=\"1.0\"><dict><key>a&#x41;</key><string>&#10;</string></dict></plist>";
    EXPECT_EQ(plist::decode(plain).value(), Value::dict({{"aA", "\n"}}));
    // A binary list of one string "a\0b".
    std::string binary = "bplist00";
    binary += "\xa1\x01";  // object 0: array with one ref, to object 1
    binary +=
        "\x53"
        "a";  // object 1: ASCII string of 3
    binary += std::string(1, '\0') + "b";
    const std::size_t table = binary.size();
    binary += "\x08\x0a";  // offsets of objects 0 and 1
    std::string trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // object ref size
    trailer[15] = 2;  // two objects
    trailer[31] = static_cast<char>(table);
    binary += trailer;
    EXPECT_FALSE(plist::decode(binary).hasValue());
}

}  // namespace
}  // namespace ulvo
