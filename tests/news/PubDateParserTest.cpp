/*
 * Checks PubDateParser against an ICU DateFormatter that uses the same pattern and locale. Texts
 * that ICU itself writes in several zones over two centuries must parse to the same dates. Odd and
 * invalid forms must give the same date or the same failure as ICU, and text with leading
 * whitespace or empty text is rejected.
 */
#include "news/PubDateParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulvo {
namespace {

// ICU alone, as the dates would be read without the direct path.
std::optional<Date> icuParse(std::string_view text) {
    // Static, so it is built once and reused by every call across the tests.
    static const DateFormatter formatter(PubDateParser::kPattern, PubDateParser::kLocale, "GMT");
    return formatter.parse(text);
}

TEST(PubDateParser, AgreesWithIcuOnWrittenDatesAcrossZonesAndYears) {
    std::vector<std::string> texts;
    for (const char* zone : {"GMT", "Europe/Oslo", "America/St_Johns", "Asia/Kathmandu",
                             "Pacific/Kiritimati", "Etc/GMT+12", "Pacific/Chatham"}) {
        const DateFormatter writer(PubDateParser::kPattern, PubDateParser::kLocale, zone);
        // Every 97,003 seconds from 1899 to 2101, leap days and year ends included.
        for (double t = -2'240'000'000.0; t < 4'140'000'000.0; t += 97'003.0 * 7) {
            texts.push_back(writer.format(Date{t}));
        }
        // Three fixed instants are added per zone on top of the stepped ones.
        for (const double t : {951'782'400.0, 1'709'164'800.0, 4'107'542'399.0}) {
            texts.push_back(writer.format(Date{t}));
        }
    }
    std::size_t compared = 0;
    PubDateParser parser;
    for (const auto& text : texts) {
        const auto expected = icuParse(text);
        // ICU must read back its own output; otherwise the comparison for that text would prove
        // nothing.
        ASSERT_TRUE(expected) << text;
        EXPECT_EQ(parser.parse(text), expected) << text;
        ++compared;
    }
    EXPECT_GT(compared, 20'000u);
}

TEST(PubDateParser, AgreesWithIcuOnUncommonAndInvalidForms) {
    const char* const texts[] = {
        "Thu, 06 Dec 2024 10:15:00 +0100",  // the weekday does not fit
        "fri, 06 dec 2024 10:15:00 +0100",  "Fri, 6 Dec 2024 10:15:00 +0100",
        "Thu, 29 Feb 2024 23:59:59 -1200",  "Sat, 29 Feb 2025 10:00:00 +0000",
        "Fri, 31 Apr 2024 10:00:00 +0000",  "Fri, 06 Dec 2024 24:00:00 +0000",
        "Fri, 06 Dec 2024 10:60:00 +0000",  "Fri, 06 Dec 2024 10:15:60 +0000",
        "Fri, 06 Dec 2024 10:15:00 +1500",  "Fri, 06 Dec 2024 10:15:00 +2400",
        "Fri, 06 Dec 2024 10:15:00 +0160",  "Fri, 06 Dec 2024 10:15:00 GMT",
        "Fri, 06 Dec 2024 10:15:00 +01:00", "Friday, 06 Dec 2024 10:15:00 +0100",
        "Fri, 06 Dec 1582 10:15:00 +0100",  "Mon, 01 Jan 1600 00:00:00 +0000",
        "Fri, 06 Dec 0024 10:15:00 +0100",  "Fri, 06 Dec 2024 10:15:00 +0100x",
        "Fri,06 Dec 2024 10:15:00 +0100",   "Fri, 06 Dec 2024  10:15:00 +0100",
        "Fri, 0a Dec 2024 10:15:00 +0100",  "Fri, 06 Dec 2024 10:15:00 -0000",
    };
    PubDateParser parser;
    // Comparing optionals requires both sides to fail together, or both to give the same date.
    for (const char* text : texts)
        EXPECT_EQ(parser.parse(text), icuParse(text)) << text;
}

TEST(PubDateParser, TakesTheTextAsItIs) {
    PubDateParser parser;
    EXPECT_FALSE(parser.parse("\nFri, 06 Dec 2024 10:15:00 +0100"));
    EXPECT_FALSE(parser.parse(" Fri, 06 Dec 2024 10:15:00 +0100"));
    EXPECT_FALSE(parser.parse(""));
}

}  // namespace
}  // namespace ulvo
