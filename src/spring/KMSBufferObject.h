// One entry of the Spring ring buffer: an event and the second it was made.
// Immutable; entries are shared, and the standard comparator tells two
// entries apart by identity (the same shared object).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Value.h"

namespace ulvo {

class KMSBufferObject {
  public:
    // Raises NullPointerException "parameter obj is null" for an absent value.
    KMSBufferObject(Value value, std::int32_t createTime);

    const Value& value() const { return value_; }
    std::int32_t createTime() const { return createTime_; }
    // "KMSBufferObject object=<value> createTime=<seconds>"
    std::string description() const;

  private:
    Value value_;
    std::int32_t createTime_;
};

using KMSBufferEntry = std::shared_ptr<const KMSBufferObject>;

}  // namespace ulvo
