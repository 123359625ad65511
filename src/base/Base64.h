// Base64 (RFC 4648, with padding).
#pragma once

#include <string>

#include "base/Value.h"

namespace ulvo {

std::string base64Encode(const Data& bytes);

}  // namespace ulvo
