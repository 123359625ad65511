// Publication dates: the direct reading of the common form must agree with
// ICU's on every text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/DateFormat.h"
#include "news/PubDateParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ulvo::DateFormatter icu(ulvo::PubDateParser::kPattern,
                                         ulvo::PubDateParser::kLocale, "GMT");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ulvo::PubDateParser parser;
    const auto date = parser.parse(text);
    // Leading white space is refused on purpose; ICU would skip it.
    if (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
        if (date) std::abort();
        return 0;
    }
    if (date != icu.parse(text)) std::abort();
    return 0;
}
