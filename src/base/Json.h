// JSON text <-> value tree.
#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"
#include "base/Value.h"

namespace ulvo::json {

// Decodes a JSON text. A top-level value that is not an object or array is
// accepted ("fragments"). Errors carry domain errordomain::kJson.
Expected<Value> decode(std::string_view text);

struct EncodeOptions {
    bool pretty = false;  // indent by two spaces, one member per line
};

// Encodes a value. Dates become ISO 8601 strings, data base64 strings, and an
// absent value encodes as null. Keys come out sorted.
std::string encode(const Value& value, EncodeOptions options = {});

// A JSON string literal for `text`: quoted, with quotes, backslashes and
// control characters escaped; other UTF-8 kept as it is.
std::string quote(std::string_view text);

}  // namespace ulvo::json
