// A favourites file of any bytes gives a list or is refused; the store's
// operations then work on whatever list it gave, and the writer's form of
// that list is byte for byte the property-list encoder's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Plist.h"
#include "weather/WZFavoriteViewController.h"
#include "weather/WZFavoritesWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto records = ulvo::WZFavoriteViewController::parseFavorites(bytes);
    if (!records) return 0;
    for (const auto& record : *records) {
        (void)record["url"].asString();
        (void)record["title"].asString();
    }
    const auto written = ulvo::WZFavoritesWriter::encode(*records);
    const auto reference = ulvo::plist::encode(ulvo::Value(*records), ulvo::plist::Format::Xml);
    if (written.has_value() != reference.hasValue()) std::abort();
    if (written && *written != reference.value()) std::abort();
    return 0;
}
