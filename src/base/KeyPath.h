// Dotted key-path lookup in a value tree.
#pragma once

#include <string_view>

#include "base/Value.h"

namespace ulvo {

// Splits `path` at every "." and walks the tree: each part selects the member
// of the dictionary reached so far; a missing key (or a scalar in the way)
// yields absent. When a list is reached before the path ends, the rest of the
// path is applied to every element and the results form a list, with absent
// results as nulls. A path without "." is a plain key lookup.
Value valueForKeyPath(const Value& root, std::string_view path);

}  // namespace ulvo
