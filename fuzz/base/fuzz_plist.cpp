// Any bytes decode to a value or a clear error, as XML or binary property
// lists; a decoded value encodes again without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = ulvo::plist::decode(bytes);
    if (!decoded.hasValue()) {
        if (decoded.error().message.empty()) std::abort();
        return 0;
    }
    (void)ulvo::plist::encode(decoded.value(), ulvo::plist::Format::Xml);
    (void)ulvo::plist::encode(decoded.value(), ulvo::plist::Format::Binary);
    return 0;
}
