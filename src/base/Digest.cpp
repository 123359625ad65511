/*
 * Computes MD5 and SHA-256 itself. forEachPaddedBlock feeds the input block by block into a
 * compress step, then adds the padding and the bit length in the byte order each algorithm needs.
 * Md5 and Sha256 each hold a running state that compress updates one 64-byte block at a time. md5
 * and sha256 write that final state out as bytes, little-endian and big-endian respectively, and
 * the Hex variants turn those bytes into text.
 */
#include "base/Digest.h"

#include <bit>
#include <cstring>

namespace ulvo {

// Both digests are computed here rather than by a crypto library: the app
// hashes a few identifiers, and loading and starting OpenSSL for them cost
// more than the rest of a launch (its relocations at start, its
// configuration and provider set-up at the first digest, its clean-up at
// exit).

namespace {

// Both algorithms work on 64-byte blocks.
constexpr std::size_t kBlockSize = 64;

// Runs `compress` over every whole block of `bytes` and then over the
// Merkle-Damgard padding: 0x80, zeros, and the length in bits as a 64-bit
// number, little-endian for MD5 and big-endian for SHA-256.
template <typename Compress>
void forEachPaddedBlock(std::string_view bytes, bool bigEndianLength, Compress&& compress) {
    // Whole blocks are compressed straight from the input, so only the last partial block is
    // copied.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    for (; left >= kBlockSize; left -= kBlockSize, data += kBlockSize)
        compress(data);
    // The tail has room for two blocks, because the 0x80 byte and the 8-byte length may not fit
    // after the leftover bytes.
    std::uint8_t tail[2 * kBlockSize] = {};
    if (left > 0) std::memcpy(tail, data, left);
    tail[left] = 0x80;
    // With at most 55 bytes left, 0x80 and the length fit in one block; with 56 to 63, a second
    // block is needed. For example, 55 bytes need 64 in the tail and 56 need 128. Empty input puts
    // 0x80 at tail[0] and uses one block.
    const std::size_t tailSize = left < kBlockSize - 8 ? kBlockSize : 2 * kBlockSize;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        // Byte i of the length holds bits 8i and up: for big-endian it is placed counting back
        // from the end, and for little-endian counting forward from tailSize - 8. A 3-byte input
        // gives 24 bits, stored at tail[63] for SHA-256 and at tail[56] for MD5.
        const std::size_t at = bigEndianLength ? tailSize - 1 - i : tailSize - 8 + i;
        tail[at] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t at = 0; at < tailSize; at += kBlockSize)
        compress(tail + at);
}

// Reads four bytes as one word with the first byte lowest, the word order MD5 uses.
std::uint32_t loadLittle(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Reads four bytes as one word with the first byte highest, the word order SHA-256 uses.
std::uint32_t loadBig(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// RFC 1321.
struct Md5 {
    // One constant is added at each of the 64 steps, indexed by the step number i.
    static constexpr std::uint32_t kSines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    // Rotation amounts, indexed by round and then by step modulo 4.
    static constexpr int kShifts[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

    // The starting state; each compress call adds a block into it, and md5() reads the digest out
    // of it.
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

    void compress(const std::uint8_t* block) {
        std::uint32_t words[16];
        for (int i = 0; i < 16; ++i)
            words[i] = loadLittle(block + 4 * i);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            // The 64 steps form four rounds of 16, and each round has its own mixing function and
            // its own order of reading the message words.
            const int round = i / 16;
            std::uint32_t f = 0;
            int word = 0;
            switch (round) {
                case 0:
                    f = (b & c) | (~b & d);
                    word = i;
                    break;
                case 1:
                    f = (d & b) | (~d & c);
                    // In round 1 at i = 17, word is (85 + 1) % 16 = 6.
                    word = (5 * i + 1) % 16;
                    break;
                case 2:
                    f = b ^ c ^ d;
                    word = (3 * i + 5) % 16;
                    break;
                default:
                    f = c ^ (b | ~d);
                    word = (7 * i) % 16;
                    break;
            }
            // Unsigned 32-bit addition wraps modulo 2^32, as the algorithm requires.
            const std::uint32_t sum = a + f + kSines[i] + words[word];
            a = d;
            d = c;
            c = b;
            // The four registers shift roles: b takes the rotated sum, and the old a falls out of
            // use.
            b += std::rotl(sum, kShifts[round][i % 4]);
        }
        // Adding the block's result to the state it started from carries the running hash forward
        // to the next block.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
};

// FIPS 180-4.
struct Sha256 {
    static constexpr std::uint32_t kRoundConstants[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};

    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    // Expands the 16 words of the block into 64 schedule words, then runs 64 steps over eight
    // working registers and adds the result back into the state.
    void compress(const std::uint8_t* block) {
        std::uint32_t schedule[64];
        for (int i = 0; i < 16; ++i)
            schedule[i] = loadBig(block + 4 * i);
        // Each word from 16 up mixes the words 2, 7, 15 and 16 places before it, so the whole
        // schedule depends on every input word.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t w15 = schedule[i - 15], w2 = schedule[i - 2];
            const std::uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
            const std::uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
            schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choose + kRoundConstants[i] + schedule[i];
            const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            // Only e and a take new values; the other registers shift down by one place.
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
};

// Writes two digits per byte, the high nibble first: 0x3c gives "3c", or "3C" for Upper.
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
    Md5 hash;
    // The digest depends on the order of calls, so the blocks reach compress in input order, with
    // the padding last.
    forEachPaddedBlock(bytes, false, [&hash](const std::uint8_t* block) { hash.compress(block); });
    Md5Digest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The bytes of each state word come out low byte first: byte 5 is state[1] >> 8.
        out[i] = static_cast<std::uint8_t>(hash.state[i / 4] >> (8 * (i % 4)));
    }
    return out;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    forEachPaddedBlock(bytes, true, [&hash](const std::uint8_t* block) { hash.compress(block); });
    Sha256Digest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The bytes of each state word come out high byte first: byte 5 is state[1] >> 16.
        out[i] = static_cast<std::uint8_t>(hash.state[i / 4] >> (8 * (3 - i % 4)));
    }
    return out;
}

std::string md5Hex(std::string_view bytes, HexCase hexCase) {
    return toHex(md5(bytes), hexCase);
}

std::string sha256Hex(std::string_view bytes, HexCase hexCase) {
    return toHex(sha256(bytes), hexCase);
}

}  // namespace ulvo
