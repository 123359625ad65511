// MD5 and SHA-256 digests of bytes, raw or as hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvo {

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

enum class HexCase { Lower, Upper };

Md5Digest md5(std::string_view bytes);
Sha256Digest sha256(std::string_view bytes);

// Two hexadecimal digits per byte.
std::string md5Hex(std::string_view bytes, HexCase hexCase = HexCase::Lower);
std::string sha256Hex(std::string_view bytes, HexCase hexCase = HexCase::Lower);

}  // namespace ulvo
