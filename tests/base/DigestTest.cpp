#include "base/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace ulvo {
namespace {

using namespace std::string_literals;

TEST(DigestTest, KnownVectors) {
    struct Case {
        std::string input;
        const char* md5;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // The bytes after an embedded NUL count too.
        {"a\0b"s, "70350f6027bce3713f6b76473084309b",
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(md5Hex(c.input), c.md5);
        EXPECT_EQ(sha256Hex(c.input), c.sha256);
    }
}

TEST(DigestTest, HexIsTwoDigitsPerRawByteInEitherCase) {
    EXPECT_EQ(md5Hex("V\xC3\xA6rvarsel", HexCase::Upper), "024A54517CC719955C2BAC011786982D");

    const Md5Digest raw = md5("abc");
    EXPECT_EQ(raw.front(), 0x90);
    EXPECT_EQ(raw.back(), 0x72);
    const Sha256Digest rawSha = sha256("abc");
    EXPECT_EQ(rawSha.front(), 0xba);
    EXPECT_EQ(rawSha.back(), 0xad);
    EXPECT_EQ(sha256Hex("abc", HexCase::Upper),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

}  // namespace
}  // namespace ulvo
