// Base64 (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace ulvo {

std::string base64Encode(const Data& bytes);
std::optional<Data> base64Decode(std::string_view text);

}  // namespace ulvo
