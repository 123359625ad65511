// Dates as text: LDML patterns with a locale and a time zone (ICU), and
// ISO 8601 in UTC.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Mutex.h"
#include "base/Value.h"

namespace ulvo {

// A reusable formatter for one pattern, locale and time zone, like the
// platform's date formatter. Building one is costly; formatting is cheap.
// Safe to share between threads (calls are serialised).
class DateFormatter {
  public:
    // `locale` is an ICU/POSIX locale id ("en", "no_NO", "fr_FR"); empty means
    // the process default. `timeZone` is an Olson id or "GMT"; empty means the
    // process default.
    DateFormatter(std::string_view pattern, std::string_view locale = {},
                  std::string_view timeZone = {});
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string format(Date date) const EXCLUDES(mutex_);
    // Strict parse of the whole text; nullopt when it does not match.
    std::optional<Date> parse(std::string_view text) const EXCLUDES(mutex_);

  private:
    struct Impl;
    // Made by the constructor, then used under mutex_: ICU's formatter keeps
    // state of its own as it formats or parses.
    const std::unique_ptr<Impl> impl_ PT_GUARDED_BY(mutex_);
    mutable Mutex mutex_;
};

// An HTTP date (RFC 9110's IMF-fixdate): "Sat, 12 Dec 2026 23:13:58 GMT",
// whole seconds, in the proleptic Gregorian calendar. Needs no formatter.
std::string formatHttpDate(Date date);

// "2026-12-12T23:13:58Z" (with ".sss" when the date has fractions).
std::string formatIso8601(Date date);
// Parses the forms formatIso8601 writes, plus offsets such as "+01:00".
std::optional<Date> parseIso8601(std::string_view text);

}  // namespace ulvo
