// Percent-encoding of bytes ("%" and two hexadecimal digits) and its reverse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// Characters that each URL component may hold unescaped, besides ASCII
// letters and digits; the same sets as the platform's URL character sets.
inline constexpr std::string_view kUrlQueryAllowed = "-._~!$&'()*+,;=:@/?";
inline constexpr std::string_view kUrlFragmentAllowed = "-._~!$&'()*+,;=:@/?";
inline constexpr std::string_view kUrlPathAllowed = "-._~!$&'()*+,=:@/";
inline constexpr std::string_view kUrlHostAllowed = "-._~!$&'()*+,;=:[]";
// RFC 3986 unreserved characters only: escapes every delimiter.
inline constexpr std::string_view kUrlUnreservedAllowed = "-._~";

// Escapes every byte other than ASCII letters, digits and the bytes in
// `allowed` as "%XX" (upper-case hexadecimal). Text is taken as bytes, so
// UTF-8 characters become one escape per byte.
std::string percentEscape(std::string_view text, std::string_view allowed);
// The same, appended to `out`.
void appendPercentEscaped(std::string_view text, std::string_view allowed, std::string& out);

// Decodes every "%XX" (either case); other bytes pass through. Nullopt when a
// "%" is not followed by two hexadecimal digits. The result is bytes and is
// not checked to be UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);

}  // namespace ulvo
