#include "base/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ulvo {
namespace {

using namespace std::string_literals;

std::vector<std::string> wholeMatches(const Regex& regex, std::string_view text) {
    std::vector<std::string> texts;
    for (const Regex::Match& match : regex.findAll(text))
        texts.push_back(match.whole().text);
    return texts;
}

std::vector<std::size_t> wholeOffsets(const Regex& regex, std::string_view text) {
    std::vector<std::size_t> offsets;
    for (const Regex::Match& match : regex.findAll(text))
        offsets.push_back(match.whole().offset);
    return offsets;
}

TEST(RegexTest, CapturesImageSourcesWithByteOffsetsInUtf8Text) {
    const std::optional<Regex> regex =
        Regex::compile(R"(<img[^>]+src\s*=\s*['"]([^'"]+)['"][^>]*>)", {.caseInsensitive = true});
    ASSERT_TRUE(regex);
    const std::string firstTag =
        R"(<IMG class="kart" SRC = 'http://ex.no/bilde-æøå.png' alt="Vær">)";
    const std::string secondTag = R"(<img src="/Blåbær.jpg">)";
    const std::string html = "<p>Været på Ålesund</p>" + firstTag + " og så " + secondTag + "æ";

    const std::vector<Regex::Match> matches = regex->findAll(html);
    ASSERT_EQ(matches.size(), 2u);
    const struct {
        const std::string& tag;
        std::string source;
    } expected[] = {{firstTag, "http://ex.no/bilde-æøå.png"}, {secondTag, "/Blåbær.jpg"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Regex::Match& match = matches[i];
        ASSERT_EQ(match.groups.size(), 2u);
        EXPECT_EQ(match.whole(), (Regex::Capture{html.find(expected[i].tag), expected[i].tag}));
        ASSERT_TRUE(match.groups[1]);
        EXPECT_EQ(*match.groups[1],
                  (Regex::Capture{html.find(expected[i].source), expected[i].source}));
    }
}

TEST(RegexTest, FindsEveryNonOverlappingMatchLeftToRight) {
    // The image pattern of the news feed: greedy \S* runs to the last
    // extension before white space.
    const std::optional<Regex> images =
        Regex::compile(R"((https?)\S*(png|jpg|jpeg|gif))", {.caseInsensitive = true});
    ASSERT_TRUE(images);
    EXPECT_EQ(wholeMatches(*images,
                           R"(<img src="HTTP://x.no/A.PNG"> <img src="https://x.no/b.jpg?w=2">)"),
              (std::vector<std::string>{"HTTP://x.no/A.PNG", "https://x.no/b.jpg"}));
    EXPECT_EQ(wholeMatches(*images, "<p>http://x.no/a.gif,http://x.no/ø.png</p>"),
              (std::vector<std::string>{"http://x.no/a.gif,http://x.no/ø.png"}));
    EXPECT_TRUE(images->findAll("ingen bilder her").empty());
    EXPECT_TRUE(images->findAll("").empty());
}

TEST(RegexTest, EmptyMatchesAdvanceByWholeCharacters) {
    const std::optional<Regex> regex = Regex::compile("x*");
    ASSERT_TRUE(regex);
    // "æ" is two bytes and "€" three: no match may start inside either.
    EXPECT_EQ(wholeOffsets(*regex, "æ€"), (std::vector<std::size_t>{0, 2, 5}));
    // Ill-formed bytes are matched over without losing the offsets.
    const std::optional<Regex> b = Regex::compile("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(wholeOffsets(*b,
                           "\xFF"
                           "ab\xC3"
                           "b"),
              (std::vector<std::size_t>{2, 4}));
}

TEST(RegexTest, OptionsChangeMatching) {
    struct Case {
        const char* pattern;
        Regex::Options options;
        std::string text;
        std::vector<std::string> matches;
    };
    const Case cases[] = {
        {"vær", {}, "VÆR vær", {"vær"}},
        {"vær", {.caseInsensitive = true}, "VÆR vær", {"VÆR", "vær"}},
        {"a.b", {}, "a\nb", {}},
        {"a.b", {.dotAll = true}, "a\nb", {"a\nb"}},
        {"^\\w+$", {}, "en\nto", {}},
        {"^\\w+$", {.multiline = true}, "en\nto", {"en", "to"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " over "s + c.text);
        const std::optional<Regex> regex = Regex::compile(c.pattern, c.options);
        ASSERT_TRUE(regex);
        EXPECT_EQ(wholeMatches(*regex, c.text), c.matches);
    }
}

TEST(RegexTest, GroupsThatTookNoPartAreAbsent) {
    const std::optional<Regex> regex = Regex::compile("(a)|(b)");
    ASSERT_TRUE(regex);
    const std::vector<Regex::Match> matches = regex->findAll("b");
    ASSERT_EQ(matches.size(), 1u);
    ASSERT_EQ(matches[0].groups.size(), 3u);
    EXPECT_FALSE(matches[0].groups[1]);
    EXPECT_EQ(matches[0].groups[2], (Regex::Capture{0, "b"}));
}

TEST(RegexTest, RejectsPatternsThatDoNotCompile) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "*"}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(Regex::compile(pattern));
    }
}

TEST(RegexTest, OnePatternMatchesOnManyThreadsAtOnce) {
    const std::optional<Regex> regex = Regex::compile("(\\p{L}+)=(\\d+)");
    ASSERT_TRUE(regex);
    const std::string text = "vær=1 vind=22 nedbør=333";
    const std::vector<std::string> expected = {"vær=1", "vind=22", "nedbør=333"};
    std::vector<std::vector<std::string>> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&regex, &text, &result] {
                for (int i = 0; i < 200; ++i)
                    result = wholeMatches(*regex, text);
            });
        }
    }
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace ulvo
