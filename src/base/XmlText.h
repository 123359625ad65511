// Text as an XML 1.0 document can hold it, for the property-list files the
// app writes and the texts it reads from them.
//
// The one rule: a byte sequence that is not valid UTF-8 becomes U+FFFD (one
// per maximal invalid part, as Unicode recommends and Python's "replace"
// does), and so does every character XML 1.0 cannot carry (the C0 controls
// other than tab, line feed and carriage return, U+FFFE and U+FFFF).
// Everything else, carriage returns included, is kept.
#pragma once

#include <string>
#include <string_view>

namespace ulvo::xmltext {

// The text with invalid UTF-8 replaced (other characters kept).
std::string validUtf8(std::string_view text);

// The text with invalid UTF-8 and characters XML 1.0 cannot hold replaced.
std::string xmlCharacters(std::string_view text);

// Whether xmlCharacters() would return the text unchanged.
bool holdsOnlyXmlCharacters(std::string_view text);

// Appends the text as XML character data: xmlCharacters(), with "&", "<"
// and ">" escaped and carriage returns written as "&#13;" (a raw one would
// be read back as a line feed).
void appendEscaped(std::string& out, std::string_view text);

}  // namespace ulvo::xmltext
