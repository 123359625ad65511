// The program computes its digests and Base64 itself (loading OpenSSL for a
// few identifiers cost more than the rest of a launch); these tests hold them
// to OpenSSL's answers on random inputs of every length around the block and
// padding edges.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/Base64.h"
#include "base/Digest.h"

namespace ulvo {
namespace {

std::string randomBytes(std::mt19937& random, std::size_t length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

template <typename Digest>
Digest openSslDigest(const EVP_MD* algorithm, const std::string& bytes) {
    Digest digest{};
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, algorithm, nullptr),
              1);
    EXPECT_EQ(length, digest.size());
    return digest;
}

std::string openSslBase64(const Data& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

TEST(AgreesWithOpenSsl, DigestsAndBase64OfRandomInputs) {
    std::mt19937 random(20261213);
    for (std::size_t length = 0; length <= 300; ++length) {
        const std::string bytes = randomBytes(random, length);
        SCOPED_TRACE(length);
        EXPECT_EQ(md5(bytes), openSslDigest<Md5Digest>(EVP_md5(), bytes));
        EXPECT_EQ(sha256(bytes), openSslDigest<Sha256Digest>(EVP_sha256(), bytes));
        const Data data(bytes.begin(), bytes.end());
        EXPECT_EQ(base64Encode(data), openSslBase64(data));
    }
}

}  // namespace
}  // namespace ulvo
