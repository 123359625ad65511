// One row of the offline hit store.
#pragma once

#include <optional>
#include <string>

#include "base/Value.h"

namespace ulvo {

struct ATHit {
    int hitId = 0;
    std::optional<Date> hitDate;  // not filled by the store
    std::string hitUrl;
};

}  // namespace ulvo
