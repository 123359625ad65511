// A query that changes once a day, to get past caches of a URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace ulvo {

class CacheBreaker {
  public:
    // Today as "ddMMYYYY" in the device's time zone and locale; the year is
    // the week-based year, as the platform's pattern letters YYYY give it.
    static std::string dailyCacheBreaker(const Clock& clock);
    // The URL with `query` appended to its query ("&" between); absent only
    // when `url` is not a valid URL. What a query cannot hold as it is in
    // `query` is percent-encoded (spaces, non-ASCII bytes, a "%" that does not
    // start an escape), "#" included: it is written "%23", so the text stays
    // in the query instead of starting a fragment. Escapes already written
    // ("%20") are kept.
    static std::optional<std::string> URLByAppendingQueryString(std::string_view url,
                                                                std::string_view query);
    static std::optional<std::string> dailyCacheBreakingURL(std::string_view url,
                                                            const Clock& clock);
};

}  // namespace ulvo
