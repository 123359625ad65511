/*
 * Tests the MD5 and SHA-256 helpers against fixed expected digests: short inputs, inputs whose
 * length sits on either side of a padding block boundary, a one-million-byte input, and both hex
 * cases next to the raw digest bytes.
 */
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
    // SCOPED_TRACE labels each failure with its input, because the two checks below share one
    // loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(md5Hex(c.input), c.md5);
        EXPECT_EQ(sha256Hex(c.input), c.sha256);
    }
}

// Lengths either side of where the padding and the length field spill into
// one more block (55/56 bytes, then whole blocks), and a long input.
TEST(DigestTest, PaddingBoundariesAndLongInput) {
    // Both algorithms use 64-byte blocks and add at least a 1 byte marker and an 8-byte length. A
    // 55-byte input therefore still fits in one block, 56 needs two, and 119 and 120 are the same
    // boundary one block later.
    struct Case {
        std::size_t length;
        const char* md5;
        const char* sha256;
    };
    const Case cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b",
         "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "46c9907fc908ee68b1e7b8e71286a518",
         "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {57, "1c805dd236c35cab25fcb1bc73802c51",
         "35df609437dcfea3279283ab79fd554e2bf78f8f7ae2de532d8ee300b09e8f73"},
        {63, "a62f6d59e837867693f042f5b8f5a236",
         "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead",
         "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "70bd662e7aefbda85a0f7244167b7897",
         "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143",
         "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc",
         "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {1000, "10046f077f2082ac19676b8079f1cb1a",
         "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string input;
        // Byte i is (i*7+3)%256, giving 3, 10, 17 and so on, so each length hashes the same fixed
        // pattern.
        for (std::size_t i = 0; i < c.length; ++i)
            input += static_cast<char>((i * 7 + 3) % 256);
        EXPECT_EQ(md5Hex(input), c.md5);
        EXPECT_EQ(sha256Hex(input), c.sha256);
    }
    // A million copies of "a" checks inputs much longer than one block.
    const std::string million(1000000, 'a');
    EXPECT_EQ(md5Hex(million), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(sha256Hex(million),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(DigestTest, HexIsTwoDigitsPerRawByteInEitherCase) {
    // The input is UTF-8 with a multi-byte character, and the hex comes out in upper case.
    EXPECT_EQ(md5Hex("V\xC3\xA6rvarsel", HexCase::Upper), "024A54517CC719955C2BAC011786982D");

    const Md5Digest raw = md5("abc");
    // The raw digest's first and last bytes match the first and last hex pairs of the "abc"
    // vectors above, 90 and 72 for MD5.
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
