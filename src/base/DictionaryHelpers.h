// Deep merge and null removal on value trees.
#pragma once

#include "base/Value.h"

namespace ulvo {

// Merges `override` into `base` (a dictionary; anything else counts as
// empty): keys of the override replace those of the base, except that a
// dictionary in the base is merged key by key with the override's value at
// any depth, and is never replaced by a non-dictionary. An override that is
// not a dictionary (absent included) leaves the base as it was.
Value dictionaryByMerging(const Value& base, const Value& override);

// The dictionary with every null member dropped, at any depth (nested lists
// go through arrayWithoutNulls). A non-dictionary comes back unchanged.
Value dictionaryWithoutNulls(const Value& dictionary);

// The list with every null element dropped, order kept, at any depth.
Value arrayWithoutNulls(const Value& array);

}  // namespace ulvo
