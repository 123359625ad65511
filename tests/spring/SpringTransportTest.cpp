/*
 * Checks the static helpers that turn values into request text: percent-encoding, numbers in any
 * base, the transport form of nested values, the encoder that refers back to repeated texts, and
 * millisecond request times. Each test walks a table of inputs and expected outputs, and failures
 * are matched by exception name.
 */
#include <gtest/gtest.h>

#include <limits>

#include "spring/KMSException.h"
#include "spring/Spring.h"

namespace ulvo {
namespace {

// Every byte but letters, digits, '-', '_' and '.' becomes %XX in upper-case hex, UTF-8 byte by
// byte (å gives %C3%A5) and NUL included; a missing text becomes NULL.
TEST(SpringTransport, EncodeKeepsOnlyLettersDigitsDashUnderscoreAndDot) {
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
        {std::nullopt, "NULL"},
        {"", ""},
        {"a~b", "a%7Eb"},
        {"Az09-_.", "Az09-_."},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\"<>\\^`{|}", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"blåbær", "bl%C3%A5b%C3%A6r"},
        {std::string_view("\0\x7f", 2), "%00%7F"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Spring::encode(text), expected);
}

// Digits run 0-9 then a-z, so 35 is "z" and 36 is "10"; the minimum int64, one larger in size than
// the maximum, must still come out right, and radixes 1 and 37 throw.
TEST(SpringTransport, Base36) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {35, "z"},
        {36, "10"},
        {1'800'000'000'000, "mywpiww0"},
        {std::numeric_limits<std::int64_t>::max(), "1y2p0ij32e8e7"},
        {-35, "-z"},
        {std::numeric_limits<std::int64_t>::min(), "-1y2p0ij32e8e8"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(Spring::convertNumberToStringWithRadix(value, 36), expected) << value;
    }
    EXPECT_EQ(Spring::convertNumberToStringWithRadix(10, 2), "1010");
    EXPECT_THROW(Spring::convertNumberToStringWithRadix(10, 37), KMSException);
    EXPECT_THROW(Spring::convertNumberToStringWithRadix(10, 1), KMSException);
}

// A list or dict opens with ',' and closes with ';', items joined by '+', dict items as key=value
// in key order; booleans are 1 and 0, and text is percent-encoded, so 1e+21 becomes 1e%2B21 and
// separators inside keys are escaped.
TEST(SpringTransport, TransportText) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(), "null"},
        {Value::null(), "null"},
        {Value("a b"), "a%20b"},
        {Value(42), "42"},
        {Value(-7), "-7"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(2.5), "2.5"},
        {Value(1e21), "1e%2B21"},
        {Value::list({}), ",;"},
        {Value::dict({}), ",;"},
        {Value::list({1, "x", Value::null()}), ",1+x+null;"},
        {Value::dict({{"ac", "x"}}), ",ac=x;"},
        {Value::list({Value::list({}), Value::dict({{"ac", "x"}})}), ",,;+,ac=x;;"},
        {Value::list({Value::list({Value::list({}), Value::dict({{"ac", "x"}})})}),
         ",,,;+,ac=x;;;"},
        {Value::dict({{"b", 1}, {"a=", Value::list({"+", ";"})}}), ",a%3D=,%2B+%3B;+b=1;"},
    };
    for (const auto& [object, expected] : cases)
        EXPECT_EQ(Spring::sf(object), expected);
}

// Dates and binary data throw UnsupportedObjectException even when nested deep in a dict.
TEST(SpringTransport, DatesAndDataHaveNoTransportForm) {
    for (const Value& object :
         {Value(Date{0}), Value(Data{1, 2}), Value::dict({{"when", Value::list({Date{0}})}})}) {
        try {
            Spring::sf(object);
            ADD_FAILURE() << "expected UnsupportedObjectException";
        } catch (const KMSException& e) {
            EXPECT_EQ(e.name(), "UnsupportedObjectException");
            EXPECT_TRUE(e.reason().starts_with("unsupported object for transit: ")) << e.reason();
        }
    }
}

// Each new text is pushed onto stack and a repeat is written as ~ and its index, so the second "a"
// becomes ~0; here booleans are true and false. In the second call the element 1 sits at index 0
// and ",1;" at index 1, hence compress answers ~1.
TEST(SpringTransport, TheSecondEncoderRefersBackToRepeatedTexts) {
    std::vector<std::string> stack;
    EXPECT_EQ(Spring::transmission(Value::list({"a", "a", "b", true, false, 3, Value()}), stack),
              ",a+~0+b+true+false+3+null;");
    EXPECT_EQ(stack, (std::vector<std::string>{"a", "b", "true", "false", "3", "null"}));
    stack.clear();
    EXPECT_EQ(
        Spring::transmission(
            Value::list({Value::list({1}), Value::list({1}), Value::dict({{"k", 1}})}), stack),
        ",,1;+,~0;+;");
    EXPECT_EQ(Spring::compress(",1;", stack), "~1");
}

// Seconds become milliseconds with the fraction cut off: .1239 s gives 123 ms.
TEST(SpringTransport, RequestTimeIsWholeMilliseconds) {
    EXPECT_EQ(Spring::requestTime(Date{1'800'000'000.1239}), 1'800'000'000'123);
    EXPECT_EQ(Spring::requestTime(Date{1'000'000'000}), 1'000'000'000'000);
}

}  // namespace
}  // namespace ulvo
