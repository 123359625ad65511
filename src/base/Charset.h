// Character sets as ICU knows them, for text the XML parser cannot read by
// itself.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ulvo::charset {

enum class Kind {
    Unknown,     // no converter has this name
    SingleByte,  // one byte per character
    MultiByte,   // anything else (sequences, UTF-16/32, shift states)
};

Kind kindOf(std::string_view name);

// For a single-byte charset, the Unicode scalar value of each byte, or -1 for
// a byte the charset leaves undefined; nothing for other charsets.
std::optional<std::array<int, 256>> singleByteMap(std::string_view name);

}  // namespace ulvo::charset
