// The value tree with its JSON and property-list codecs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Json.h"
#include "base/Plist.h"
#include "base/Value.h"

namespace ulvo {
namespace {

const Value kSample = Value::dict({
    {"string", "Værvarsel"},
    {"integer", -42},
    {"big", 9007199254740993LL},
    {"real", 0.5},
    {"yes", true},
    {"list", Value::list({1, "two", Value::dict({{"three", 3}})})},
    {"empty", Value(Dictionary{})},
});

TEST(Value, KindsEqualityAndSharing) {
    EXPECT_TRUE(Value().isAbsent());
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_NE(Value(), Value::null());
    EXPECT_NE(Value(1), Value(true));  // a boolean is not the integer 1
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_EQ(kSample["list"][2]["three"], Value(3));
    EXPECT_TRUE(kSample["missing"].isAbsent());
    EXPECT_TRUE(kSample["string"]["not a dictionary"].isAbsent());
    const Value copy = kSample;
    EXPECT_TRUE(copy.isSameStorage(kSample));  // copies share the tree
    EXPECT_EQ(Value(Date{1.5}), Value(Date{1.5}));
}

TEST(Value, DescriptionReadsLikeThePlatform) {
    const Value v = Value::dict({{"b", Value::list({1, "x y"})}, {"a", Value::null()}});
    EXPECT_EQ(v.description(),
              "{\n    a = <null>;\n    b = (\n        1,\n        \"x y\"\n    );\n}");
}

TEST(Json, DecodesDocumentsAndFragments) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {R"({"a": {"b": [1, 2.5, true, null, "s"]}})",
         Value::dict(
             {{"a", Value::dict({{"b", Value::list({1, 2.5, true, Value::null(), "s"})}})}})},
        {"42", Value(42)},
        {"\"text\"", Value("text")},
        {"null", Value::null()},
        {"[]", Value(Array{})},
        {"18446744073709551615", Value(18446744073709551615.0)},
        {R"({"k": 1, "k": 2})", Value::dict({{"k", 2}})},
        {R"("\u00e6\u00f8\u00e5")", Value("æøå")},
    };
    for (const auto& c : cases) {
        const auto decoded = json::decode(c.text);
        ASSERT_TRUE(decoded.hasValue()) << c.text;
        EXPECT_EQ(decoded.value(), c.expected) << c.text;
    }
}

TEST(Json, RejectsBadTextWithAnError) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{} x", "\"\\x\""}) {
        const auto decoded = json::decode(text);
        ASSERT_FALSE(decoded.hasValue()) << text;
        EXPECT_EQ(decoded.error().domain, errordomain::kJson);
        EXPECT_FALSE(decoded.error().message.empty());
    }
    // Deep nesting is refused instead of exhausting the stack later.
    EXPECT_FALSE(json::decode(std::string(100000, '[')).hasValue());
    EXPECT_TRUE(json::decode(std::string(500, '[') + std::string(500, ']')).hasValue());
}

TEST(Json, EncodesAndRoundTrips) {
    const auto text = json::encode(kSample);
    const auto back = json::decode(text);
    ASSERT_TRUE(back.hasValue());
    EXPECT_EQ(back.value(), kSample);
    EXPECT_EQ(json::encode(Value::dict({{"q", "a\"b\\c\n\x01"}})), R"({"q":"a\"b\\c\n\u0001"})");
    EXPECT_EQ(json::encode(Value(Date{0})), "\"1970-01-01T00:00:00Z\"");
    EXPECT_EQ(json::encode(Value()), "null");
}

TEST(Json, EncodesEveryKindInOneFixedForm) {
    const double infinity = std::numeric_limits<double>::infinity();
    const Value value = Value::dict({
        {"b", Value::list({Value(), Value::null(), true, 1, 0.1, 1e300, infinity, -infinity,
                           std::nan("")})},
        {"d", Value(Data{0, 1, 2})},
        {"e", Value(Array{})},
        {"f", Value(Dictionary{})},
        {"s", "\b\f\x1f\x7f/\xC3\xA9"},
    });
    EXPECT_EQ(json::encode(value),
              R"({"b":[null,null,true,1,0.1,1e+300,null,null,null],"d":"AAEC","e":[],"f":{},)"
              "\"s\":\"\\b\\f\\u001f\x7f/\xC3\xA9\"}");
    EXPECT_EQ(json::encode(Value::dict({{"a", Value::list({1, Value(Dictionary{})})},
                                        {"b", Value::dict({{"c", Value(Array{})}})}}),
                           {.pretty = true}),
              "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": []\n  }\n}");
    // Data as base64, padded.
    const std::pair<Data, const char*> data[] = {
        {{}, ""},
        {{0}, "AA=="},
        {{0, 1}, "AAE="},
        {{0, 1, 2}, "AAEC"},
        {{0, 1, 2, 3}, "AAECAw=="},
        {{0xFB, 0xFF}, "+/8="},
    };
    for (const auto& [bytes, text] : data)
        EXPECT_EQ(json::encode(Value(bytes)), "\"" + std::string(text) + "\"");
    // Bytes that are not UTF-8 cannot be JSON text: each bad one becomes U+FFFD.
    EXPECT_EQ(json::encode(Value::dict({{"k\xFF",
                                         "a\xC3"
                                         "b"}})),
              "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD"
              "b\"}");
    EXPECT_EQ(json::quote("x\xF0\x9F"), "\"x\xEF\xBF\xBD\"");
}

TEST(Plist, RoundTripsXmlAndBinaryWithDatesAndData) {
    Dictionary members = *kSample.asDictionary();
    members.emplace("date", Value(Date{1800000000.0}));
    members.emplace("data", Value(Data{0, 1, 254, 255}));
    const Value value(members);
    for (const auto format : {plist::Format::Xml, plist::Format::Binary}) {
        const auto encoded = plist::encode(value, format);
        ASSERT_TRUE(encoded.hasValue());
        const auto decoded = plist::decode(encoded.value());
        ASSERT_TRUE(decoded.hasValue());
        EXPECT_EQ(decoded.value(), value);
    }
    const auto xml = plist::encode(Value(Date{978307200.0}));  // the property-list epoch
    ASSERT_TRUE(xml.hasValue());
    EXPECT_NE(xml.value().find("2001-01-01T00:00:00Z"), std::string::npos);
}

TEST(Plist, NullsHaveNoFormAndBadBytesAreErrors) {
    // Null members of a dictionary are left out; a null in a list is an error.
    const auto dict = plist::encode(Value::dict({{"a", Value::null()}, {"b", 1}}));
    ASSERT_TRUE(dict.hasValue());
    EXPECT_EQ(plist::decode(dict.value()).value(), Value::dict({{"b", 1}}));
    EXPECT_FALSE(plist::encode(Value::list({Value::null()})).hasValue());
    for (const char* bytes : {"", "not a plist", "<plist><dict><key>a</key></plist>", "bplist00"}) {
        EXPECT_FALSE(plist::decode(bytes).hasValue()) << bytes;
    }
}

}  // namespace
}  // namespace ulvo
