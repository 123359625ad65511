// What the first bytes of an XML document say about its encoding, before the
// XML parser sees them: the byte patterns of UTF-32 (which the parser cannot
// read at all), else the name the XML declaration gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// The encoding's name: "UTF-32", "UTF-32BE" or "UTF-32LE" by the bytes, else
// the declaration's (as written); empty when the parser can tell by itself
// (UTF-8 and UTF-16, with or without a byte order mark, or no declaration).
// Nothing when `head` is too short to tell and more of the document may
// follow (`complete` is false).
std::optional<std::string> sniffXmlEncoding(std::string_view head, bool complete);

// Whether the XML parser reads this encoding itself (the name compared
// without regard to case).
bool isBuiltInXmlEncoding(std::string_view name);

}  // namespace ulvo
