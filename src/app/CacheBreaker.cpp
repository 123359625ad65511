/*
 * Appends query text to a URL, in particular a date stamp that changes once a day, so the
 * resulting URL changes daily.
 */
#include "app/CacheBreaker.h"

#include "base/DateFormat.h"
#include "base/PercentEscape.h"
#include "base/Url.h"

namespace ulvo {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text with every byte a query cannot hold as it is percent-encoded;
// escapes already in it stay as they are.
std::string asQueryText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An existing "%XX" is copied through unescaped; "a%20b c" becomes "a%20b%20c".
        const bool escape = text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
                            isHexDigit(text[i + 2]);
        if (escape) {
            out += text[i];
        } else {
            out += percentEscape(text.substr(i, 1), kUrlQueryAllowed);
        }
    }
    return out;
}

}  // namespace

std::string CacheBreaker::dailyCacheBreaker(const Clock& clock) {
    const DateFormatter formatter("ddMMYYYY");
    return formatter.format(clock.now());
}

std::optional<std::string> CacheBreaker::URLByAppendingQueryString(std::string_view url,
                                                                   std::string_view query) {
    auto parsed = Url::parse(url);
    // Text that is not a URL gives nullopt.
    if (!parsed) return std::nullopt;
    const auto existing = parsed->query();
    const std::string added = asQueryText(query);
    // A non-empty query is joined with "&", a missing or empty one replaced: query "x=1" plus
    // "v=2" gives "x=1&v=2".
    const std::string combined = existing && !existing->empty() ? *existing + "&" + added : added;
    if (!parsed->setQuery(combined)) return std::nullopt;  // cannot happen: all escaped
    return parsed->toString();
}

std::optional<std::string> CacheBreaker::dailyCacheBreakingURL(std::string_view url,
                                                               const Clock& clock) {
    return URLByAppendingQueryString(url, dailyCacheBreaker(clock));
}

}  // namespace ulvo
