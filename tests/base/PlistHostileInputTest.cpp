// Property lists other programs (or attackers) wrote, and texts no XML
// document can hold as they are.
#include <gtest/gtest.h>

#include "base/Plist.h"
#include "base/XmlText.h"
#include "support/BinaryPlist.h"

namespace ulvo {
namespace {

TEST(PlistBinaryGraph, ShapesThatWouldCrashOrHangTheReaderAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        // libplist's reader recurses per level: this overflowed its stack.
        {"100,000 nested arrays", test::binaryPlistChain(100'000), false},
        {"600 nested arrays", test::binaryPlistChain(600), false},
        {"400 nested arrays", test::binaryPlistChain(400), true},
        {"an array holding itself", test::binaryPlistOfArrays({{0}}), false},
        {"a cycle two levels down", test::binaryPlistOfArrays({{1}, {2}, {1}}), false},
        // Each level holds the next twice: read naively, 2^40 nodes.
        {"shared 40 levels deep", test::binaryPlistChain(40, 2), false},
        {"shared 10 levels deep", test::binaryPlistChain(10, 2), true},
        {"a reference past the table", test::binaryPlistOfArrays({{7}}), false},
    };
    for (const Case& c : cases) {
        const auto decoded = plist::decode(c.bytes);
        EXPECT_EQ(decoded.hasValue(), c.readable) << c.name;
    }
    // What a real encoder writes shares its keys between records.
    Array records;
    for (int i = 0; i < 2'000; ++i)
        records.push_back(Value::dict({{"title", "Sted"}, {"url", "u" + std::to_string(i)}}));
    const auto binary = plist::encode(Value(records), plist::Format::Binary);
    ASSERT_TRUE(binary.hasValue());
    const auto decoded = plist::decode(binary.value());
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded.value(), Value(records));
}

TEST(Plist, DeeplyNestedXmlIsRefusedBeforeItIsRead) {
    const auto nested = [](int levels, std::string_view prefix = "") {
        std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\">";
        xml += prefix;
        for (int i = 0; i < levels; ++i)
            xml += "<array><!-- <array> -->";
        xml += "<string><![CDATA[<dict>]]></string><array/>";
        for (int i = 0; i < levels; ++i)
            xml += "</array>";
        return xml + "</plist>";
    };
    // Freeing a million levels overflowed the stack.
    EXPECT_FALSE(plist::decode(nested(1'000'000)).hasValue());
    EXPECT_FALSE(plist::decode(nested(600)).hasValue());
    const auto fine = plist::decode(nested(400));
    ASSERT_TRUE(fine.hasValue());
    const Value* inner = &fine.value();
    for (int i = 0; i < 399; ++i)
        inner = &(*inner->asArray())[0];
    EXPECT_EQ(*inner, Value::list({"<dict>", Value::list({})}));
}

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(XmlText, InvalidUtf8AndWhatXmlCannotHoldBecomeReplacementCharacters) {
    struct Case {
        std::string text;
        std::string xml;  // xmlCharacters()
    };
    const std::string r = kFffd;
    const Case cases[] = {
        {"Tromsø \xF0\x9F\x98\x80 tab\tline\nreturn\r",
         "Tromsø \xF0\x9F\x98\x80 tab\tline\nreturn\r"},
        {"a\x01"
         "b\x1F"
         "c",
         "a" + r + "b" + r + "c"},
        {std::string("nul\0here", 8), "nul" + r + "here"},
        {"\xEF\xBF\xBE and \xEF\xBF\xBF", r + " and " + r},  // U+FFFE, U+FFFF
        {"\xF0\x9F\xBF\xBE", "\xF0\x9F\xBF\xBE"},            // U+1FFFE: XML holds it
        {"\x7F\xC2\x85", "\x7F\xC2\x85"},                    // DEL, NEL: allowed
        // Maximal invalid parts, as Python's "replace" counts them.
        {"\xFF\xFE", r + r},
        {"\xE2\x82", r},  // a truncated euro sign
        {"\xE2\x82x", r + "x"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmltext::xmlCharacters(c.text), c.xml) << c.text;
        EXPECT_EQ(xmltext::holdsOnlyXmlCharacters(c.text), c.xml == c.text) << c.text;
    }
    EXPECT_EQ(xmltext::validUtf8("a\x01\xFF"), "a\x01" + r);  // controls are valid UTF-8
    std::string escaped;
    xmltext::appendEscaped(escaped, "<a & b>\r\n\x02");
    EXPECT_EQ(escaped, "&lt;a &amp; b&gt;&#13;\n" + r);
}

TEST(Plist, HostileTextsComeBackAsTheOneRuleRepairsThem) {
    const std::string texts[] = {"line\r\nreturn\r", "bell\x07", "\xFF\xFE title", "\xEF\xBF\xBE",
                                 "<&>\"'"};
    for (const std::string& text : texts) {
        const Value value = Value::dict({{text, Value::list({text})}});
        const std::string repaired = xmltext::xmlCharacters(text);
        for (const auto format : {plist::Format::Xml, plist::Format::Binary}) {
            const auto encoded = plist::encode(value, format);
            ASSERT_TRUE(encoded.hasValue());
            const auto decoded = plist::decode(encoded.value());
            ASSERT_TRUE(decoded.hasValue()) << text;
            EXPECT_EQ(decoded.value(), Value::dict({{repaired, Value::list({repaired})}})) << text;
        }
    }
    // Invalid UTF-8 another program left in a file is repaired on reading.
    const auto read =
        plist::decode("<plist version=\"1.0\"><array><string>\xC3\x28</string></array></plist>");
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read.value(), Value::list({std::string(kFffd) + "("}));
}

}  // namespace
}  // namespace ulvo
