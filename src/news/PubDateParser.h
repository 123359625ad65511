// Publication dates of a feed: the pattern "EEE, dd MMM yyyy HH:mm:ss Z" in
// English, read strictly with ICU and without trimming (leading white space
// gives no date). The plainly valid common form, "Fri, 06 Dec 2024 10:15:00
// +0100", is read directly, since ICU takes microseconds per date and a feed
// has thousands; the tests check that both readings agree. Everything else
// goes to ICU. Not thread-safe (one reader uses it).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/DateFormat.h"
#include "base/Value.h"

namespace ulvo {

class PubDateParser {
  public:
    static constexpr const char* kPattern = "EEE, dd MMM yyyy HH:mm:ss Z";
    static constexpr const char* kLocale = "en";

    std::optional<Date> parse(std::string_view text);

  private:
    std::unique_ptr<DateFormatter> formatter_;  // made at the first uncommon date
};

}  // namespace ulvo
