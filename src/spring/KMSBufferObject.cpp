/*
 * Constructs immutable buffer entries, refusing an absent value with a NullPointerException, and
 * renders an entry as text for logging.
 */
#include "spring/KMSBufferObject.h"

#include <fmt/format.h>

#include "spring/KMSException.h"

namespace ulvo {

KMSBufferObject::KMSBufferObject(Value value, std::int32_t createTime)
    : value_(std::move(value)), createTime_(createTime) {
    if (value_.isAbsent()) throw KMSException(kmserror::kNullPointer, "parameter obj is null");
}

std::string KMSBufferObject::description() const {
    return fmt::format("KMSBufferObject object={} createTime={}", value_.description(),
                       createTime_);
}

}  // namespace ulvo
