// The platform's boolean reading of a value, used for feature switches.
#pragma once

#include <string_view>

#include "base/Value.h"

namespace ulvo {

// Absent -> false; a number (boolean, integer, floating point) -> non-zero;
// a string -> true when, after leading white space, an optional sign and
// leading zeros, its first character is "Y", "y", "T", "t" or a digit 1-9.
// Every other kind (null, dictionary, list, date, data) reads as false.
bool boolValue(const Value& value);
bool boolValueOfText(std::string_view text);

}  // namespace ulvo
