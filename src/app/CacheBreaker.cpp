#include "app/CacheBreaker.h"

#include "base/DateFormat.h"
#include "base/Url.h"

namespace ulvo {

std::string CacheBreaker::dailyCacheBreaker(const Clock& clock) {
    const DateFormatter formatter("ddMMYYYY");
    return formatter.format(clock.now());
}

std::optional<std::string> CacheBreaker::URLByAppendingQueryString(std::string_view url,
                                                                   std::string_view query) {
    auto parsed = Url::parse(url);
    if (!parsed) return std::nullopt;
    const auto existing = parsed->query();
    const std::string combined =
        existing && !existing->empty() ? *existing + "&" + std::string(query) : std::string(query);
    // A query that would change the URL's other parts (a "#" in it) is refused.
    if (!parsed->setQuery(combined)) return std::nullopt;
    return parsed->toString();
}

std::optional<std::string> CacheBreaker::dailyCacheBreakingURL(std::string_view url,
                                                               const Clock& clock) {
    return URLByAppendingQueryString(url, dailyCacheBreaker(clock));
}

}  // namespace ulvo
