// Property list (XML and binary) <-> value tree, through libplist.
#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"
#include "base/Value.h"

namespace ulvo::plist {

enum class Format { Xml, Binary };

// Decodes an XML or binary property list (the format is detected). Errors
// carry domain errordomain::kPlist. A binary list is checked before it is
// read: one that nests deeper than 512 levels, refers to itself or would
// expand (through shared objects) to millions of nodes is refused. Texts
// that are not valid UTF-8 come back repaired (base/XmlText.h).
Expected<Value> decode(std::string_view bytes);

// Encodes a value. Absent and null values have no property-list form: in a
// dictionary they are left out, in a list they are an error. Texts and keys
// are written as XML 1.0 can hold them (base/XmlText.h: invalid UTF-8 and
// characters XML cannot carry become U+FFFD), in either form; carriage
// returns are kept (in XML as "&#13;").
Expected<std::string> encode(const Value& value, Format format = Format::Xml);

}  // namespace ulvo::plist
