#include "base/DateFormat.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace ulvo {

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale,
                             std::string_view timeZone)
    : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale =
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    impl_->format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), icuLocale,
        status);
    if (U_FAILURE(status)) {
        // A bad pattern formats nothing rather than crashing.
        impl_->format.reset();
        return;
    }
    if (!timeZone.empty()) {
        impl_->format->adoptTimeZone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), timeZone.size()))));
    }
    impl_->format->setLenient(false);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(Date date) const {
    const MutexLock lock(mutex_);
    if (!impl_->format) return {};
    icu::UnicodeString text;
    impl_->format->format(static_cast<UDate>(date.secondsSince1970 * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    const MutexLock lock(mutex_);
    if (!impl_->format) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    icu::ParsePosition position(0);
    const UDate parsed = impl_->format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return Date{parsed / 1000.0};
}

std::string formatIso8601(Date date) {
    // The four-digit year holds years 1 to 9999, and a time beyond them would
    // overflow the conversion to time_t: such times are written as the
    // nearest end, and not-a-number as the epoch.
    constexpr double kFirstSecond = -62135596800.0;  // 0001-01-01T00:00:00Z
    constexpr double kLastSecond = 253402300799.0;   // 9999-12-31T23:59:59Z
    const double since1970 = std::isnan(date.secondsSince1970)
                                 ? 0.0
                                 : std::clamp(date.secondsSince1970, kFirstSecond, kLastSecond);
    const double whole = std::floor(since1970);
    const auto seconds = static_cast<std::time_t>(whole);
    const int millis = static_cast<int>(std::lround((since1970 - whole) * 1000));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[48];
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
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6) {
        return std::nullopt;
    }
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
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    const std::time_t base = timegm(&parts);
    return Date{static_cast<double>(base) + second - offsetSeconds};
}

}  // namespace ulvo
