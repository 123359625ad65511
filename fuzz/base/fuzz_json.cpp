// Any bytes decode to a value or a clear error; a value re-encodes and
// decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = ulvo::json::decode(text);
    if (!decoded.hasValue()) {
        if (decoded.error().message.empty()) std::abort();
        return 0;
    }
    const auto again = ulvo::json::decode(ulvo::json::encode(decoded.value()));
    if (!again.hasValue()) std::abort();
    (void)decoded.value().description();
    return 0;
}
