#include "base/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ulvo {

std::string base64Encode(const Data& bytes) {
    // OpenSSL takes an int length: whole groups of three bytes at a time.
    constexpr std::size_t kChunk = std::size_t{3} << 20;
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    auto* const text = reinterpret_cast<unsigned char*>(out.data());
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - at);
        // Each call also writes a NUL after its text: the next call's first
        // byte, or the string's own terminator.
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(text + written, bytes.data() + at, static_cast<int>(length)));
    }
    return out;
}

}  // namespace ulvo
