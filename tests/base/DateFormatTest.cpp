#include "base/DateFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace ulvo {
namespace {

TEST(FormatIso8601, TimesBeyondFourDigitYearsAreWrittenAsTheNearestEnd) {
    struct Case {
        double secondsSince1970;
        const char* written;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    for (const auto& c :
         {Case{1733476500.25, "2024-12-06T09:15:00.250Z"}, Case{3.5304e306, "9999-12-31T23:59:59Z"},
          Case{infinity, "9999-12-31T23:59:59Z"}, Case{-3.5304e306, "0001-01-01T00:00:00Z"},
          Case{-infinity, "0001-01-01T00:00:00Z"},
          Case{std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"}}) {
        EXPECT_EQ(formatIso8601(Date{c.secondsSince1970}), c.written) << c.secondsSince1970;
    }
}

// The HTTP date is written without a formatter; it must read as the
// locale formatter writes the same pattern in English, GMT, across leap
// years, month ends, fractions and times before 1970.
TEST(FormatHttpDate, ReadsAsTheEnglishGmtFormatterWritesIt) {
    const DateFormatter formatter("EEE',' dd' 'MMM' 'yyyy HH':'mm':'ss zzz", "en", "GMT");
    for (double seconds = -2208988800.0; seconds < 4102444800.0; seconds += 2629743.83) {
        EXPECT_EQ(formatHttpDate(Date{seconds}), formatter.format(Date{seconds})) << seconds;
    }
    for (const double seconds : {951782400.0, 951868799.5, 1709164800.0, -1.5, 0.0}) {
        EXPECT_EQ(formatHttpDate(Date{seconds}), formatter.format(Date{seconds})) << seconds;
    }
    EXPECT_EQ(formatHttpDate(Date{1797602400}), "Fri, 18 Dec 2026 14:00:00 GMT");
    EXPECT_EQ(formatHttpDate(Date{std::numeric_limits<double>::quiet_NaN()}),
              "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
}  // namespace ulvo
