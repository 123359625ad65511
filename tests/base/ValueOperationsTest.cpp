// Key paths, deep merge, null removal and the boolean reading of switches.
#include <gtest/gtest.h>

#include "base/BoolValue.h"
#include "base/DictionaryHelpers.h"
#include "base/Json.h"
#include "base/KeyPath.h"

namespace ulvo {
namespace {

// Decodes a test's JSON text. A parse failure is reported with the text and gives an empty Value,
// so the row still runs and fails on its comparison instead of stopping the loop.
Value j(const char* text) {
    auto decoded = json::decode(text);
    EXPECT_TRUE(decoded.hasValue()) << text;
    return decoded.hasValue() ? decoded.value() : Value();
}

TEST(DeepMerge, Table) {
    struct Case {
        const char* base;
        const char* override;
        const char* expected;
    };
    // The rows fix the merge rules. Nested dictionaries merge key by key. A dictionary in the base
    // is kept against a number in the override, yet a number in the base gives way to a
    // dictionary. Arrays are replaced whole, never joined. An explicit null replaces a value. An
    // override that is not a dictionary, here the array, leaves the base as it was.
    const Case cases[] = {
        {R"({"A":{"x":1}})", R"({"A":{"y":2}})", R"({"A":{"x":1,"y":2}})"},
        {R"({"A":{"x":1}})", R"({"A":5})", R"({"A":{"x":1}})"},
        {R"({"A":[1,2]})", R"({"A":[3]})", R"({"A":[3]})"},
        {R"({"A":1})", R"({"A":null})", R"({"A":null})"},
        {R"({"A":{"B":{"C":1,"D":2}},"K":0})", R"({"A":{"B":{"C":9}},"L":1})",
         R"({"A":{"B":{"C":9,"D":2}},"K":0,"L":1})"},
        {R"({"A":1})", R"({"A":{"x":1}})", R"({"A":{"x":1}})"},
        {R"({"A":1})", "[1]", R"({"A":1})"},
        {"{}", R"({"A":{"x":1}})", R"({"A":{"x":1}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dictionaryByMerging(j(c.base), j(c.override)), j(c.expected))
            << c.base << " <- " << c.override;
    }
    // An empty Value as the override behaves like the array row: the base comes back unchanged.
    EXPECT_EQ(dictionaryByMerging(j(R"({"A":1})"), Value()), j(R"({"A":1})"));
}

TEST(KeyPath, Table) {
    const Value root = j(R"({"XITI":{"active":true},"a":{"b":{"c":"deep"}},
        "list":[{"n":1},{"m":2},{"n":{"k":3}}],"nested":[[{"n":1}],[{"n":2}]],"s":"text"})");
    struct Case {
        const char* path;
        Value expected;
    };
    // A missing key, or a step into a non-dictionary (the string's "length"), gives an empty
    // Value. Crossing an array maps the rest of the path over each element and puts null where an
    // element lacks the key: "list.n" gives [1,null,{"k":3}]. Nested arrays keep their nesting, so
    // "nested.n" gives [[1],[2]].
    const Case cases[] = {
        {"XITI.active", true},
        {"a.b.c", "deep"},
        {"a.b", j(R"({"c":"deep"})")},
        {"XITI", j(R"({"active":true})")},
        {"missing", Value()},
        {"a.missing.c", Value()},
        {"s.length", Value()},
        {"list.n", j(R"([1,null,{"k":3}])")},
        {"list.n.k", j(R"([null,null,3])")},
        {"nested.n", j(R"([[1],[2]])")},
        {"list", j(R"([{"n":1},{"m":2},{"n":{"k":3}}])")},
        {"", Value()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueForKeyPath(root, c.path), c.expected) << c.path;
}

TEST(NullRemoval, DropsNullsAtAnyDepthAndKeepsOrder) {
    // Nulls go from inside arrays as well. The dictionary that held only a null stays as an empty
    // dictionary and is not dropped.
    EXPECT_EQ(dictionaryWithoutNulls(j(R"({"a":null,"b":[1,null,{"c":null}]})")),
              j(R"({"b":[1,{}]})"));
    EXPECT_EQ(arrayWithoutNulls(j(R"([null,3,[null,2],1])")), j(R"([3,[2],1])"));
}

TEST(BoolValue, ReadsSwitchesThePlatformWay) {
    struct Case {
        Value value;
        bool expected;
    };
    // Numbers are true when non-zero, 0.5 and -3 included. Strings may have leading blanks and a
    // sign, so "  +007" reads as 7 and "-0" and "00" as zero. "Y", "t", "yes" and "true" are true.
    // Text starting with another letter ("x1") is false, as are empty and blank strings. An empty
    // Value, null, a dictionary and an array are always false.
    const Case cases[] = {
        {Value(), false},
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {0.0, false},
        {0.5, true},
        {-3, true},
        {"true", true},
        {"false", false},
        {"yes", true},
        {"no", false},
        {"0", false},
        {"1", true},
        {"  +007", true},
        {"-0", false},
        {"Y", true},
        {"t", true},
        {"", false},
        {"  ", false},
        {"00", false},
        {"x1", false},
        {Value::null(), false},
        {j(R"({"on":1})"), false},
        {j("[1]"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boolValue(c.value), c.expected) << c.value.description();
    }
}

}  // namespace
}  // namespace ulvo
