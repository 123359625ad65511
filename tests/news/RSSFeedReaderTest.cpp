/*
 * Tests RSSFeedReader through both its one-shot parse() and its incremental feed()/finish() path.
 * The tests cover which element text fills each RSSItem field, how declared encodings become UTF-8
 * text, and that URL and date fields accept only exact forms. They also cover how comment counts
 * are read and clamped, how nesting decides which item an element belongs to, and which malformed
 * or foreign documents fail with which error code. Whole and piecewise input must give identical
 * items.
 */
#include "news/RSSFeedReader.h"

#include <gtest/gtest.h>

#include <limits>

#include "FeedFixtures.h"
#include "base/DateFormat.h"

namespace ulvo {
namespace {

using test::readFixture;
using test::rssDocument;

// Reports the reader's error description on failure and returns an empty list, so later assertions
// fail instead of reading a missing value.
std::vector<RSSItem> parseItems(const std::string& document) {
    auto items = RSSFeedReader::parse(document);
    EXPECT_TRUE(items.hasValue()) << (items.hasValue() ? "" : items.error().describe());
    return items.hasValue() ? items.value() : std::vector<RSSItem>{};
}

// Expects exactly one item; when there is none it returns a default RSSItem, so field checks fail
// cleanly.
RSSItem parseOne(const std::string& itemXml) {
    const auto items = parseItems(rssDocument(itemXml));
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? RSSItem{} : items.front();
}

// The +0100 pubDate becomes 09:15Z. wzImage keeps its element's whitespace, and only
// wzImageURLPath() trims it.
TEST(RSSFeedReader, ReadsEveryFieldOfANorwegianUtf8Feed) {
    const auto items = parseItems(readFixture("norwegian-utf8.xml"));
    ASSERT_EQ(items.size(), 2u);
    const RSSItem& first = items[0];
    EXPECT_EQ(first.title, "Snø og kulde i Tromsø: –18 grader");
    EXPECT_EQ(first.link->toString(), "http://news.example.com/artikkel/1");
    EXPECT_EQ(first.commentsLink->toString(), "http://news.example.com/artikkel/1#kommentarer");
    EXPECT_EQ(first.commentsFeed->toString(), "http://news.example.com/artikkel/1/feed");
    EXPECT_EQ(first.commentsCount, 12);
    EXPECT_EQ(formatIso8601(*first.pubDate), "2024-12-06T09:15:00Z");
    EXPECT_EQ(first.author, "Åse Ødegård");
    EXPECT_EQ(first.guid, "artikkel-1");
    EXPECT_EQ(first.itemDescription,
              "Kaldt & klart i nord <img src=\"http://img.example.com/a.jpg\">");
    EXPECT_EQ(first.content,
              "<p>Det blir <b>kaldt</b>.</p><img src=\"https://img.example.com/b.PNG\" />");
    EXPECT_EQ(first.wzImage, "\n        http://img.example.com/artikkel/1.jpg\n      ");
    EXPECT_EQ(first.wzImageURLPath(), "http://img.example.com/artikkel/1.jpg");

    // The second item has only some fields: the rest stay absent.
    const RSSItem& second = items[1];
    EXPECT_EQ(second.title, "Regn på Vestlandet");
    // Fields that the item lacks stay as empty optionals, not empty strings.
    EXPECT_FALSE(second.itemDescription || second.content || second.commentsLink ||
                 second.commentsFeed || second.commentsCount || second.author || second.guid ||
                 second.wzImage);
}

TEST(RSSFeedReader, ReadsAFeedDeclaredIso88591AsUtf8Text) {
    const auto items = parseItems(readFixture("latin1.xml"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Blåbær og søl i Ålesund");
}

// "(none)" marks an item without a title, so a missing title shows up in the comparison.
std::vector<std::string> titlesOf(const std::vector<RSSItem>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.title.value_or("(none)"));
    return titles;
}

// Feeds written by Python's codecs (fixtures/encodings/generate.py).
struct EncodedFeed {
    const char* file;
    std::vector<std::string> titles;
};
const std::vector<EncodedFeed> kEncodedFeeds = {
    {"windows-1252.xml", {"Tromsø", "Ålesund", "Pris: 5 €"}},
    {"iso-8859-15.xml", {"Tromsø", "Ålesund", "Pris: 5 €"}},
    {"windows-1251.xml", {"Мурманск", "Цена: 5 €"}},
    {"iso-8859-7.xml", {"Αθήνα", "Τιμή: 5 €"}},
    {"big5.xml", {"臺北", "高雄"}},
    {"euc-kr.xml", {"서울", "부산"}},
    {"shift_jis.xml", {"東京", "ソウル"}},
    {"utf-32.xml", {"Tromsø", "Ålesund", "Pris: 5 €"}},
    {"utf-32be.xml", {"Tromsø", "Ålesund", "Pris: 5 €"}},
};

TEST(RSSFeedReader, ReadsFeedsInEveryDeclaredEncodingWholeOrInPieces) {
    for (const auto& feed : kEncodedFeeds) {
        const std::string document = readFixture(std::string("encodings/") + feed.file);
        ASSERT_FALSE(document.empty()) << feed.file;
        // Pieces that split the declaration and every character.
        for (const std::size_t size : {std::size_t{1}, std::size_t{3}, document.size()}) {
            // Each size gets a fresh reader, since one reader holds the state of a single
            // document.
            RSSFeedReader reader;
            for (std::size_t at = 0; at < document.size(); at += size)
                ASSERT_TRUE(reader.feed(std::string_view(document).substr(at, size)))
                    << feed.file << " in pieces of " << size;
            const auto items = reader.finish();
            ASSERT_TRUE(items.hasValue()) << feed.file << ": " << items.error().describe();
            EXPECT_EQ(titlesOf(items.value()), feed.titles) << feed.file << ", pieces of " << size;
        }
    }
}

TEST(RSSFeedReader, EncodingErrorsSayWhatIsWrong) {
    const auto declared = [](const std::string& encoding, const std::string& title) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><rss><channel><item><title>" +
               title + "</title></item></channel></rss>";
    };
    std::string utf32 = readFixture("encodings/utf-32be.xml");
    // The integer division keeps a multiple of 4 before adding 2. For example, 400 bytes gives
    // 400/8*4 + 2 = 202, so the cut falls 2 bytes into a 4-byte character.
    utf32.resize(utf32.size() / 8 * 4 + 2);  // half of it, and half a character
    struct Case {
        std::string document;
        long code;
        std::string message;
    };
    // The Big5 title starts right after a 64-byte prefix, so the bad sequence is reported at byte
    // 64.
    const Case cases[] = {
        {declared("x-nobody-knows", "a"), rsserror::kUnknownEncoding,
         "unknown encoding \"x-nobody-knows\""},
        {declared("Big5", "\xA4\x0A"), rsserror::kMalformed, "byte 64: invalid Big5 byte sequence"},
        {declared("windows-1253", "\xD2"), rsserror::kMalformed, "line 1"},  // 0xD2 undefined
        {utf32, rsserror::kMalformed, "ends inside a UTF-32BE character"},
    };
    // Each case must fail with its code, and its message must contain the expected text; the full
    // message is shown otherwise.
    for (const auto& c : cases) {
        const auto result = RSSFeedReader::parse(c.document);
        ASSERT_FALSE(result.hasValue()) << c.message;
        EXPECT_EQ(result.error().code, c.code) << c.message;
        EXPECT_NE(result.error().message.find(c.message), std::string::npos)
            << result.error().message;
    }
}

// The title excludes the whitespace after its element, and guid keeps the whitespace inside it.
// The description joins plain text with CDATA, and content joins its two CDATA sections.
TEST(RSSFeedReader, TextFieldsHoldTheirElementsOwnTextWhitespaceAndCdataIncluded) {
    const RSSItem item = parseOne(
        "<item><title>Storm</title>\n  <link>http://n.example/1</link>\n"
        "<guid>\n  g-1 \n</guid>\n"
        "<description>  <![CDATA[<p>Vind & regn</p>]]> og sludd</description>\n"
        "<content:encoded><![CDATA[a]]><![CDATA[b]]></content:encoded>\n</item>");
    EXPECT_EQ(item.title, "Storm");  // not the line break and spaces after it
    EXPECT_EQ(item.link->toString(), "http://n.example/1");
    EXPECT_EQ(item.guid, "\n  g-1 \n");  // inside the element: kept as written
    EXPECT_EQ(item.itemDescription, "  <p>Vind & regn</p> og sludd");
    EXPECT_EQ(item.content, "ab");
}

// Link text is parsed as written. Leading whitespace, a space inside, or a bad percent escape
// gives no link, while empty text gives an empty relative reference.
TEST(RSSFeedReader, UrlFieldsAreStrictReferencesWithoutTrimming) {
    struct Case {
        const char* text;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"http://n.example/a?b=c#d", "http://n.example/a?b=c#d"},
        {"/relative/path", "/relative/path"},
        {"\n  http://n.example/a\n", std::nullopt},
        {" http://n.example/a", std::nullopt},
        {"http://n.example/a b", std::nullopt},
        {"http://n.example/%zz", std::nullopt},
        {"", ""},  // an empty reference is a valid (empty) relative one
    };
    for (const auto& c : cases) {
        const RSSItem item = parseOne(std::string("<item><link>") + c.text + "</link></item>");
        EXPECT_EQ(item.link ? std::optional(item.link->toString()) : std::nullopt, c.link)
            << "link text: [" << c.text << "]";
    }
}

// Many items' URLs, kept after the reader and the rest of the list are gone.
TEST(RSSFeedReader, UrlsOfALongFeedStayValidWithTheItemsThatHoldThem) {
    // Every 7th item gets a second, invalid link after its good one, and that invalid link leaves
    // the item with no link.
    std::string items;
    for (int i = 0; i < 300; ++i) {
        const std::string url = "http://n.example/sak/" + std::to_string(i);
        items += "<item><link>" + url + "</link><comments>" + url + "#k</comments>" +
                 (i % 7 == 0 ? "<link>ikke en lenke</link>" : "") + "</item>\n";
    }
    std::vector<RSSItem> kept;
    {
        const auto all = parseItems(rssDocument(items));
        ASSERT_EQ(all.size(), 300u);
        // Copies items 0, 97, 194 and 291, then lets the full list go out of scope before their
        // URLs are read.
        for (std::size_t i = 0; i < all.size(); i += 97)
            kept.push_back(all[i]);
    }
    ASSERT_EQ(kept.size(), 4u);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::string url = "http://n.example/sak/" + std::to_string(k * 97);
        // The items where a bad link followed the good one have none.
        if (k * 97 % 7 == 0) {
            EXPECT_FALSE(kept[k].link) << url;
        } else {
            ASSERT_TRUE(kept[k].link) << url;
            EXPECT_EQ(kept[k].link->toString(), url);
        }
        ASSERT_TRUE(kept[k].commentsLink) << url;
        EXPECT_EQ(kept[k].commentsLink->toString(), url + "#k");
    }
}

// The second case crosses a year: 23:59:59 at -0800 on 31 December 2025 is 07:59:59Z on 1 January
// 2026. Any extra whitespace, another format or Norwegian names gives no date.
TEST(RSSFeedReader, PublicationDatesNeedTheExactRfc822Form) {
    struct Case {
        const char* text;
        std::optional<std::string> iso;
    };
    const Case cases[] = {
        {"Fri, 06 Dec 2024 10:15:00 +0100", "2024-12-06T09:15:00Z"},
        {"Wed, 31 Dec 2025 23:59:59 -0800", "2026-01-01T07:59:59Z"},
        {"\nFri, 06 Dec 2024 10:15:00 +0100", std::nullopt},
        {"Fri, 06 Dec 2024 10:15:00 +0100 ", std::nullopt},
        {"2024-12-06T10:15:00+01:00", std::nullopt},
        {"fredag, 06 des 2024 10:15:00 +0100", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const RSSItem item =
            parseOne(std::string("<item><pubDate>") + c.text + "</pubDate></item>");
        EXPECT_EQ(item.pubDate ? std::optional(formatIso8601(*item.pubDate)) : std::nullopt, c.iso)
            << "date text: [" << c.text << "]";
    }
}

// Leading whitespace is skipped and one sign is taken, then digits are read up to the first
// non-digit. No digits gives 0, and a value outside int32 clamps to its nearest limit.
TEST(RSSFeedReader, CommentCountsReadLikeAnIntegerValueAndClamp) {
    struct Case {
        const char* text;
        std::int32_t count;
    };
    const Case cases[] = {
        {"12", 12},
        {"\n  -7 comments", -7},
        {"+5", 5},
        {"many", 0},
        {"", 0},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCommentsCount(c.text), c.count) << "[" << c.text << "]";
    }
    // The same rule applies through the feed, so the leading space before 42 is ignored.
    EXPECT_EQ(parseOne("<item><slash:comments> 42</slash:comments></item>").commentsCount, 42);
}

// The channel's title and link, both before and after the items, must not land in any item.
TEST(RSSFeedReader, OnlyElementsInsideAnItemFillIt) {
    const auto items = parseItems(
        "<rss><channel><title>Kanal</title><link>http://n.example/</link>\n"
        "<item><title>En</title></item>\n"
        "<item><title>To</title><link>http://n.example/2</link></item>\n"
        "<title>Etter</title><link>http://n.example/etter</link>\n"
        "</channel></rss>");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "En");
    EXPECT_FALSE(items[0].link);  // not the channel's, which came before
    EXPECT_EQ(items[1].title, "To");
    EXPECT_EQ(items[1].link->toString(), "http://n.example/2");  // not the one after
}

// Markup inside a field, items inside items and an item around the feed: a
// field holds the text since the last start tag, an inner item replaces the
// outer one, and an item the feed ends inside is none of its items.
TEST(RSSFeedReader, NestedElementsFollowTheLastStartTag) {
    // The title keeps the text after its last start tag: "fet" and " etter". The description keeps
    // "c", "d" and "e" after the last start tag, <i>. The guid gets the inner link's text plus
    // "y".
    const RSSItem mixed = parseOne(
        "<item><title>Før <b>fet</b> etter</title>\n"
        "<description>a<b>b<i>c</i>d</b>e</description>\n"
        "<guid>x<link>http://n.example/inne</link>y</guid></item>");
    EXPECT_EQ(mixed.title, "fet etter");
    EXPECT_EQ(mixed.itemDescription, "cde");
    EXPECT_EQ(mixed.link->toString(), "http://n.example/inne");
    EXPECT_EQ(mixed.guid, "http://n.example/inney");

    // The inner item replaces the outer one, so the outer title is lost. The link after the inner
    // item's end belongs to no item, which leaves two items.
    const auto nested = parseItems(rssDocument(
        "<item><title>Ytre</title><item><guid>indre</guid></item><link>http://n.example/"
        "</link></item><item><title>Neste</title></item>"));
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_FALSE(nested[0].title);
    EXPECT_EQ(nested[0].guid, "indre");
    EXPECT_FALSE(nested[0].link);
    EXPECT_EQ(nested[1].title, "Neste");

    // The outer item is still open when </rss> ends parsing, so only the inner item counts.
    const auto around = parseItems(
        "<item><title>Rundt</title><rss><channel><item><title>Inne</title></item>"
        "</channel></rss></item>");
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0].title, "Inne");
}

// Parsing stops at </rss>, so the trailing comment and the text that is not XML are never read.
TEST(RSSFeedReader, EndsAtTheRssEndTagAndIgnoresWhatFollows) {
    const auto items = parseItems(rssDocument("<item><title>A</title></item>") +
                                  "<!-- trailing --> junk that is not XML <");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "A");
}

// Truncated, unclosed, mismatched, undefined-entity, empty and garbage input fail as malformed. An
// Atom root fails as not RSS, and every error has the reader's domain and a non-empty message.
TEST(RSSFeedReader, MalformedTruncatedOrForeignDocumentsAreErrors) {
    const std::string good = rssDocument("<item><title>A</title><link>http://n/</link></item>");
    struct Case {
        std::string document;
        long code;
    };
    const Case cases[] = {
        {good.substr(0, good.size() / 2), rsserror::kMalformed},         // truncated
        {good.substr(0, good.find("</rss>")), rsserror::kMalformed},     // no end tag
        {"<rss><channel><item></channel></rss>", rsserror::kMalformed},  // mismatched
        {rssDocument("<item><title>&nbsp;</title></item>"), rsserror::kMalformed},
        {"", rsserror::kMalformed},
        {"\xff\xfe\x00garbage", rsserror::kMalformed},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry/></feed>", rsserror::kNotRss},
    };
    for (const auto& c : cases) {
        const auto result = RSSFeedReader::parse(c.document);
        ASSERT_FALSE(result.hasValue()) << c.document;
        EXPECT_EQ(result.error().domain, kRSSParserErrorDomain);
        EXPECT_EQ(result.error().code, c.code) << c.document;
        EXPECT_FALSE(result.error().message.empty());
    }
    // A cut at byte 60 must produce a message that names a line.
    const auto truncated = RSSFeedReader::parse(good.substr(0, 60));
    EXPECT_NE(truncated.error().message.find("line "), std::string::npos);
}

// The internal entity expands. The external SYSTEM entity expands to nothing, which leaves "[]".
TEST(RSSFeedReader, EntitiesExpandWithinLimitsAndExternalOnesAreNeverLoaded) {
    const auto internal = parseItems(
        "<!DOCTYPE rss [<!ENTITY vaer \"Været\">]>"
        "<rss><channel><item><title>&vaer; i dag</title></item></channel></rss>");
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].title, "Været i dag");

    const auto external = parseItems(
        "<!DOCTYPE rss [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<rss><channel><item><title>[&secret;]</title></item></channel></rss>");
    ASSERT_EQ(external.size(), 1u);
    EXPECT_EQ(external[0].title, "[]");

    // a0 is 10 characters, and each level holds 10 references to the level below, so &a9; would
    // expand to 10^10 characters. Parsing must fail as malformed.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a0 \"aaaaaaaaaa\">";
    for (int level = 1; level < 10; ++level) {
        laughs += "<!ENTITY a" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&a" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><rss><channel><item><title>&a9;</title></item></channel></rss>";
    const auto bomb = RSSFeedReader::parse(laughs);
    ASSERT_FALSE(bomb.hasValue());
    EXPECT_EQ(bomb.error().code, rsserror::kMalformed);
}

TEST(RSSFeedReader, PieceByPieceReadsTheSameAsAllAtOnce) {
    const std::string document = readFixture("norwegian-utf8.xml");
    const auto whole = parseItems(document);
    // Pieces of 1, 7 and 64 bytes must give items equal to the one-shot parse.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        RSSFeedReader reader;
        for (std::size_t at = 0; at < document.size(); at += size) {
            ASSERT_TRUE(reader.feed(std::string_view(document).substr(at, size)));
        }
        const auto pieces = reader.finish();
        ASSERT_TRUE(pieces.hasValue());
        EXPECT_EQ(pieces.value(), whole) << "pieces of " << size;
    }
}

}  // namespace
}  // namespace ulvo
