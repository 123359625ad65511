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

}  // namespace
}  // namespace ulvo
