#include "base/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ulvo {

namespace {

// One-shot digests hold no OpenSSL state between calls. They fail only when
// the algorithm is unavailable (a FIPS-only build refusing MD5), which no
// caller can recover from.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* algorithm, std::string_view bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (algorithm == nullptr ||
        EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, algorithm, nullptr) != 1 ||
        length != N) {
        throw std::runtime_error("message digest unavailable");
    }
    return out;
}

template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes, HexCase hexCase) {
    const char* const digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(N * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

}  // namespace

Md5Digest md5(std::string_view bytes) {
    return digest<16>(EVP_md5(), bytes);
}

Sha256Digest sha256(std::string_view bytes) {
    return digest<32>(EVP_sha256(), bytes);
}

std::string md5Hex(std::string_view bytes, HexCase hexCase) {
    return toHex(md5(bytes), hexCase);
}

std::string sha256Hex(std::string_view bytes, HexCase hexCase) {
    return toHex(sha256(bytes), hexCase);
}

}  // namespace ulvo
