#include "news/PubDateParser.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace ulvo {

namespace {

// Three-letter names as numbers (their bytes, first one highest), so that a
// name is found with integer compares.
constexpr std::uint32_t nameCode(const char* name) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<unsigned char>(name[2]);
}

constexpr std::array<std::uint32_t, 7> kDays = {nameCode("Sun"), nameCode("Mon"), nameCode("Tue"),
                                                nameCode("Wed"), nameCode("Thu"), nameCode("Fri"),
                                                nameCode("Sat")};
constexpr std::array<std::uint32_t, 12> kMonths = {
    nameCode("Jan"), nameCode("Feb"), nameCode("Mar"), nameCode("Apr"),
    nameCode("May"), nameCode("Jun"), nameCode("Jul"), nameCode("Aug"),
    nameCode("Sep"), nameCode("Oct"), nameCode("Nov"), nameCode("Dec")};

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

// The number of `count` digits at `at`, or -1 when one is not a digit.
int digits(const char* at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = static_cast<unsigned char>(at[i]) - unsigned{'0'};
        if (digit > 9) return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

template <std::size_t N>
int indexOf(const std::array<std::uint32_t, N>& codes, const char* name) {
    const std::uint32_t code = nameCode(name);
    for (std::size_t i = 0; i < N; ++i) {
        if (codes[i] == code) return static_cast<int>(i);
    }
    return -1;
}

// "Fri, 06 Dec 2024 10:15:00 +0100" exactly: English names as written, two
// digits each, a valid day of a Gregorian year in 1600..9999, a weekday that
// fits the date, a time without leap second and an offset up to 14 hours.
// Nullopt for anything else, which ICU then decides.
std::optional<Date> parseCommonForm(std::string_view text) {
    constexpr std::string_view kShape = "Ddd, 00 Mmm 0000 00:00:00 +0000";
    if (text.size() != kShape.size() || text[3] != ',' || text[4] != ' ' || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
        text[25] != ' ' || (text[26] != '+' && text[26] != '-')) {
        return std::nullopt;
    }
    const char* const at = text.data();
    const int weekday = indexOf(kDays, at);
    const int month = indexOf(kMonths, at + 8) + 1;
    const int day = digits(at + 5, 2);
    const int year = digits(at + 12, 4);
    const int hour = digits(at + 17, 2);
    const int minute = digits(at + 20, 2);
    const int second = digits(at + 23, 2);
    const int offsetHours = digits(at + 27, 2);
    const int offsetMinutes = digits(at + 29, 2);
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
    // The common form starts with a letter, so white space in front never
    // reaches it.
    if (const auto date = parseCommonForm(text)) return date;
    // Taken as it is: ICU would skip white space in front.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    if (!formatter_) formatter_ = std::make_unique<DateFormatter>(kPattern, kLocale, "GMT");
    return formatter_->parse(text);
}

}  // namespace ulvo
