/*
 * Wraps an ICU date formatter, opened once by the constructor for one pattern, locale and zone,
 * and then used by format and parse with the mutex held, because the handle keeps state as it
 * works. When ICU does not load or the pattern is rejected, the handle stays null, so format
 * returns "" and parse returns nullopt. The free functions need no ICU: they clamp a Date to
 * four-digit years, split it into UTC fields with gmtime_r and print them, and parseIso8601 reads
 * fields with sscanf and joins them with timegm.
 */
#include "base/DateFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/IcuLibrary.h"

namespace ulvo {

// Holds the loaded library next to the handle so that the destructor can close the handle through
// the same library.
struct DateFormatter::Impl {
    const IcuLibrary* icu = nullptr;
    UDateFormat* format = nullptr;  // null when ICU or the pattern failed

    ~Impl() {
        // icu is set before format in the constructor, so a non-null format always has a library
        // to close it with.
        if (format) icu->datClose(format);
    }
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale,
                             std::string_view timeZone)
    : impl_(std::make_unique<Impl>()) {
    const IcuLibrary* const icu = IcuLibrary::get();
    // impl_ exists but keeps a null format, so format and parse take their empty paths.
    if (!icu) return;  // formats nothing, as a bad pattern does
    impl_->icu = icu;
    const std::string localeId(locale);
    const std::u16string zone = icu->toUtf16(timeZone);
    const std::u16string text = icu->toUtf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // An empty locale or zone goes to ICU as a null pointer, which makes ICU use the process
    // default; the zone length is still passed, as 0.
    UDateFormat* const format =
        icu->datOpen(UDAT_PATTERN, UDAT_PATTERN, locale.empty() ? nullptr : localeId.c_str(),
                     timeZone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                     static_cast<int32_t>(zone.size()), reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), &status);
    // ICU may hand back a handle even on failure, so it is closed before leaving impl_->format
    // null.
    if (U_FAILURE(status)) {
        // A bad pattern formats nothing rather than crashing.
        if (format) icu->datClose(format);
        return;
    }
    // A strict parser rejects field values out of range, such as a 30th of February, instead of
    // rolling them over into the next month.
    icu->datSetLenient(format, false);
    impl_->format = format;
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(Date date) const {
    // Held for the whole call, across both datFormat calls, so two threads never share the ICU
    // handle at once.
    const MutexLock lock(mutex_);
    if (!impl_->format) return {};
    const IcuLibrary& icu = *impl_->icu;
    // ICU's UDate counts milliseconds since 1970 as a double, so 1.5 seconds becomes 1500.0.
    const auto when = static_cast<UDate>(date.secondsSince1970 * 1000.0);
    // 64 UTF-16 units is a first guess that covers common patterns without a second call.
    std::u16string text(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = icu.datFormat(impl_->format, when, reinterpret_cast<UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), nullptr, &status);
    // On overflow ICU returns the length it needs, so the buffer is sized to exactly that and the
    // status is reset before the second call.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        text.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = icu.datFormat(impl_->format, when, reinterpret_cast<UChar*>(text.data()),
                               static_cast<int32_t>(text.size()), nullptr, &status);
    }
    if (U_FAILURE(status)) return {};
    // Trims the buffer to the units actually written; for example, a 20-unit result leaves 44
    // unused units to cut.
    text.resize(static_cast<std::size_t>(length));
    return icu.toUtf8(text);
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    const MutexLock lock(mutex_);
    if (!impl_->format) return std::nullopt;
    const IcuLibrary& icu = *impl_->icu;
    const std::u16string input = icu.toUtf16(text);
    int32_t position = 0;
    UErrorCode status = U_ZERO_ERROR;
    // position starts at 0 and ICU leaves it where parsing stopped, which the next check compares
    // with the input size.
    const UDate parsed = icu.datParse(impl_->format, reinterpret_cast<const UChar*>(input.data()),
                                      static_cast<int32_t>(input.size()), &position, &status);
    // The whole text, and nothing but it.
    if (U_FAILURE(status) || position != static_cast<int32_t>(input.size())) return std::nullopt;
    // Milliseconds back to seconds: 1500.0 becomes 1.5.
    return Date{parsed / 1000.0};
}

namespace {

// The four-digit year holds years 1 to 9999, and a time beyond them would
// overflow the conversion to time_t: such times are taken as the nearest
// end, and not-a-number as the epoch.
double fourDigitYearSeconds(Date date) {
    constexpr double kFirstSecond = -62135596800.0;  // 0001-01-01T00:00:00Z
    constexpr double kLastSecond = 253402300799.0;   // 9999-12-31T23:59:59Z
    // The NaN test comes first because std::clamp gives no meaningful result when it compares
    // against NaN.
    return std::isnan(date.secondsSince1970)
               ? 0.0
               : std::clamp(date.secondsSince1970, kFirstSecond, kLastSecond);
}

std::tm utcParts(double wholeSeconds) {
    // Callers pass an already floored value, so the cast to time_t drops no fraction: -0.5 seconds
    // is floored to -1 and prints as 23:59:59 on the last day of 1969.
    const auto seconds = static_cast<std::time_t>(wholeSeconds);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

}  // namespace

std::string formatHttpDate(Date date) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // std::floor keeps times before 1970 on the right second, which truncation toward zero would
    // not.
    const std::tm parts = utcParts(std::floor(fourDigitYearSeconds(date)));
    char buffer[48];
    // tm_wday counts from Sunday at 0 and tm_mon from January at 0, matching the order of kDays
    // and kMonths, while tm_year counts from 1900.
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDays[parts.tm_wday], parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

std::string formatIso8601(Date date) {
    const double since1970 = fourDigitYearSeconds(date);
    const double whole = std::floor(since1970);
    // For 1.2346 seconds, whole is 1 and millis is lround(234.6) = 235, which prints as ".235".
    const int millis = static_cast<int>(std::lround((since1970 - whole) * 1000));
    const std::tm parts = utcParts(whole);
    char buffer[48];
    // A fraction that rounds to no whole millisecond prints the short form, without ".sss".
    if (millis > 0 && millis < 1000) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                      parts.tm_min, parts.tm_sec, millis);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return buffer;
}

std::optional<Date> parseIso8601(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    int consumed = 0;
    const std::string copy(text);
    // sscanf counts the six converted fields but not %n; consumed marks where the zone starts. For
    // "2026-12-12T23:13:58.5+01:00", the seconds read as 58.5 and the zone is "+01:00".
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6) {
        return std::nullopt;
    }
    // 60 seconds passes the check, so a leap second is accepted; the day is checked only against
    // 31, not against the month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second < 0 ||
        second >= 61) {
        return std::nullopt;
    }
    std::string_view zone = std::string_view(copy).substr(static_cast<std::size_t>(consumed));
    int offsetSeconds = 0;
    if (zone == "Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const int h = (zone[1] - '0') * 10 + (zone[2] - '0');
        const int m = (zone[4] - '0') * 10 + (zone[5] - '0');
        offsetSeconds = (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    } else {
        return std::nullopt;
    }
    // tm_sec stays 0 so that the fractional seconds can be added after timegm without being
    // truncated to an int.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // timegm reads the fields as UTC, unlike mktime, which would apply the process's local zone.
    const std::time_t base = timegm(&parts);
    return Date{static_cast<double>(base) + second - offsetSeconds};
}

}  // namespace ulvo
