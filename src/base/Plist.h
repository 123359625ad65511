// Property list (XML and binary) <-> value tree, through libplist.
#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"
#include "base/Value.h"

namespace ulvo::plist {

enum class Format { Xml, Binary };

// Decodes an XML or binary property list (the format is detected). Errors
// carry domain errordomain::kPlist.
Expected<Value> decode(std::string_view bytes);

// Encodes a value. Absent and null values have no property-list form: in a
// dictionary they are left out, in a list they are an error.
Expected<std::string> encode(const Value& value, Format format = Format::Xml);

}  // namespace ulvo::plist
