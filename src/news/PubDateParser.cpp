#include "news/PubDateParser.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace ulvo {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(int year, unsigned month) {
    static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kLengths[month - 1];
}

// The number in text[at, at + count) when it is all digits, else -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// "Fri, 06 Dec 2024 10:15:00 +0100" exactly: English names as written, two
// digits each, a valid day of a Gregorian year in 1600..9999, a weekday that
// fits the date, a time without leap second and an offset up to 14 hours.
// Nullopt for anything else, which ICU then decides.
std::optional<Date> parseCommonForm(std::string_view text) {
    constexpr std::string_view kShape = "Ddd, 00 Mmm 0000 00:00:00 +0000";
    if (text.size() != kShape.size() || text.substr(3, 2) != ", " || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
        text[25] != ' ' || (text[26] != '+' && text[26] != '-')) {
        return std::nullopt;
    }
    const int weekday = indexOf(kDays, text.substr(0, 3));
    const int month = indexOf(kMonths, text.substr(8, 3)) + 1;
    const int day = digits(text, 5, 2);
    const int year = digits(text, 12, 4);
    const int hour = digits(text, 17, 2);
    const int minute = digits(text, 20, 2);
    const int second = digits(text, 23, 2);
    const int offsetHours = digits(text, 27, 2);
    const int offsetMinutes = digits(text, 29, 2);
    if (weekday < 0 || month < 1 || year < 1600 || day < 1 ||
        day > static_cast<int>(daysInMonth(year, static_cast<unsigned>(month))) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || offsetHours < 0 ||
        offsetHours > 14 || offsetMinutes < 0 || offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    if ((days % 7 + 11) % 7 != weekday) return std::nullopt;  // 1970-01-01 was a Thursday
    const int offset = (text[26] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return Date{static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offset)};
}

}  // namespace

std::optional<Date> PubDateParser::parse(std::string_view text) {
    // Taken as it is: ICU would skip white space in front.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    if (const auto date = parseCommonForm(text)) return date;
    if (!formatter_) formatter_ = std::make_unique<DateFormatter>(kPattern, kLocale, "GMT");
    return formatter_->parse(text);
}

}  // namespace ulvo
