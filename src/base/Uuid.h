// Random (version 4) UUIDs and the check of a UUID's text form, for every
// identifier the app makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// A new random UUID in the upper-case text form (8-4-4-4-12 hexadecimal
// digits). All 122 random bits come from the system's cryptographic random
// source; throws std::runtime_error when that source fails.
std::string randomUuid();

// The upper-case text form of 16 bytes taken as they are (for an identifier
// derived from a digest; no version or variant bits are set).
std::string uuidText(const std::array<std::uint8_t, 16>& bytes);

// The upper-case text form of `text` when it is a UUID's text form (its
// digits in either case); nothing otherwise.
std::optional<std::string> canonicalUuid(std::string_view text);

}  // namespace ulvo
