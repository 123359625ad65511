// A favourites file of any bytes gives a list or is refused; the store's
// operations then work on whatever list it gave.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "weather/WZFavoriteViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto records = ulvo::WZFavoriteViewController::parseFavorites(bytes);
    if (!records) return 0;
    for (const auto& record : *records) {
        (void)record["url"].asString();
        (void)record["title"].asString();
    }
    return 0;
}
