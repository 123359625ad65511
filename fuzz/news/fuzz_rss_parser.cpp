// The feed reader over arbitrary bytes, handed over in pieces whose size the
// first byte picks (as an HTTP body arrives in pieces), then the derived
// values of every item it returns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "news/RSSFeedReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);
    ulvo::RSSFeedReader reader;
    while (!document.empty()) {
        const std::size_t length = document.size() < piece ? document.size() : piece;
        if (!reader.feed(document.substr(0, length))) break;
        document.remove_prefix(length);
    }
    const auto items = reader.finish();
    if (!items.hasValue()) return 0;
    for (const auto& item : items.value()) {
        (void)item.wzImageURLPath();
        (void)item.imagesFromItemDescription();
        (void)item.toValue();
    }
    return 0;
}
