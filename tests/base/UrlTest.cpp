#include "base/Url.h"

#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace ulvo {
namespace {

using Text = std::optional<std::string>;

struct Components {
    std::string text;
    Text scheme;
    Text user;
    Text host;
    std::optional<int> port;
    std::string path;
    Text query;
    Text fragment;
};

TEST(UrlTest, ParsesComponentsAsWrittenAndRebuildsTheSameText) {
    const Components cases[] = {
        {"http://www.vaer.no/?app=x", "http", {}, "www.vaer.no", {}, "/", "app=x", {}},
        {"https://ola:hemmelig@example.no:8443/v%C3%A6r/a%2Fb;p?q=%C3%A6%20&x=1#top", "https",
         "ola:hemmelig", "example.no", 8443, "/v%C3%A6r/a%2Fb;p", "q=%C3%A6%20&x=1", "top"},
        {"http://[::1]:4567/conf.json", "http", {}, "[::1]", 4567, "/conf.json", {}, {}},
        {"http://[2001:db8::7]/", "http", {}, "[2001:db8::7]", {}, "/", {}, {}},
        {"HTTP://Example.NO:65535/%7e", "HTTP", {}, "Example.NO", 65535, "/%7e", {}, {}},
        // Empty query and fragment are kept apart from absent ones.
        {"http://h/p?", "http", {}, "h", {}, "/p", "", {}},
        {"http://h/p#", "http", {}, "h", {}, "/p", {}, ""},
        {"http://h/p?#", "http", {}, "h", {}, "/p", "", ""},
        {"http://h/p?a=1?b=/c#x?y/z", "http", {}, "h", {}, "/p", "a=1?b=/c", "x?y/z"},
        {"http://h", "http", {}, "h", {}, "", {}, {}},
        {"http://h:/", "http", {}, "h", {}, "/", {}, {}},
        {"file:///tmp/favorites.plist", "file", {}, "", {}, "/tmp/favorites.plist", {}, {}},
        {"mailto:ola@example.no", "mailto", {}, {}, {}, "ola@example.no", {}, {}},
        {"ulvo-ios-conf-stage.json", {}, {}, {}, {}, "ulvo-ios-conf-stage.json", {}, {}},
        {"//cdn.example.no/a.png", {}, {}, "cdn.example.no", {}, "/a.png", {}, {}},
        {"?categories=&keywords=403", {}, {}, {}, {}, "", "categories=&keywords=403", {}},
        {"", {}, {}, {}, {}, "", {}, {}},
    };
    for (const Components& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Url> url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->isAbsolute(), c.scheme.has_value());
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(url->toString(), c.text);
    }
}

TEST(UrlTest, RejectsTextThatIsNotAReference) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "http://a b/",
        "http://h/a b",
        " http://h/",
        "http://h/\n",
        "\nhttp://h/",
        "http://h/%zz",
        "http://h/%4",
        "http://h/%",
        "http://h:port/",
        "http://h:65536/",
        "http://h:99999999999999999999/",
        "http://[::1/",
        "http://[::g]/",
        "http://h/p#a#b",
        "http://h/v\xC3\xA6r",
        "http://h/<x>",
        "1http://h/",
        "http://h/\0x"s,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

// What uriparser itself makes of a text: nullopt when it refuses it, else
// the components it found (path left out: the rest fixes it).
std::optional<Components> fullParse(const std::string& text) {
    UriUriA uri{};
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) !=
        URI_SUCCESS) {
        return std::nullopt;
    }
    const auto range = [](const UriTextRangeA& r) -> Text {
        if (!r.first) return std::nullopt;
        return std::string(r.first, static_cast<std::size_t>(r.afterLast - r.first));
    };
    Components parts;
    parts.scheme = range(uri.scheme);
    parts.user = range(uri.userInfo);
    parts.host = range(uri.hostText);
    if (const Text port = range(uri.portText); port && !port->empty()) {
        int value = 0;
        std::from_chars(port->data(), port->data() + port->size(), value);
        parts.port = value;
    }
    parts.query = range(uri.query);
    parts.fragment = range(uri.fragment);
    uriFreeUriMembersA(&uri);
    return parts;
}

// The common absolute URLs take a quicker road than the full parser: both
// must agree on every text, the odd ones above all.
TEST(UrlTest, AgreesWithTheFullParserOnUrlLikeText) {
    std::mt19937 random(20261213);
    const std::string_view schemes[] = {"http", "HTTP", "h+t.t-p", "1http", "", "ht tp"};
    const std::string_view joins[] = {"://", ":", "//", ":///"};
    const std::string_view hostChars = "ab.-_~09!$&'()*+,;=%2F@[]: ";
    const std::string_view pathChars = "ab/.-_~09!$&'()*+,;=:@%41%g?# ";
    const auto pick = [&random](std::string_view from, int most) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, most)(random);
        for (int i = 0; i < count; ++i)
            text += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text(schemes[random() % std::size(schemes)]);
        text += joins[random() % std::size(joins)];
        text += pick(hostChars, 6);
        if (random() % 2) text += ":" + std::to_string(random() % 100000);
        text += pick(pathChars, 12);
        SCOPED_TRACE(text);
        const std::optional<Url> url = Url::parse(text);
        const std::optional<Components> full = fullParse(text);
        if (!full || (full->port && *full->port > 65535)) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), full->scheme);
        EXPECT_EQ(url->host(), full->host);
        EXPECT_EQ(url->port(), full->port);
        EXPECT_EQ(url->query(), full->query);
        EXPECT_EQ(url->fragment(), full->fragment);
        EXPECT_EQ(url->toString(), text);
    }
}

Url parsed(const std::string& text) {
    std::optional<Url> url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return url.value();
}

TEST(UrlTest, SetQueryAddsReplacesAndRemoves) {
    Url url = parsed("http://h/p#f");
    ASSERT_TRUE(url.setQuery("a=1"));
    EXPECT_EQ(url.toString(), "http://h/p?a=1#f");
    ASSERT_TRUE(url.setQuery("a=1&20260101"));
    EXPECT_EQ(url.toString(), "http://h/p?a=1&20260101#f");
    ASSERT_TRUE(url.setQuery(""));
    EXPECT_EQ(url.toString(), "http://h/p?#f");
    ASSERT_TRUE(url.setQuery(std::nullopt));
    EXPECT_EQ(url.toString(), "http://h/p#f");
}

TEST(UrlTest, SettersRefuseValuesThatBreakTheReference) {
    struct Case {
        const char* name;
        bool (*set)(Url&);
    };
    const Case cases[] = {
        {"space in query", [](Url& u) { return u.setQuery("a b"); }},
        {"fragment delimiter in query", [](Url& u) { return u.setQuery("a#b"); }},
        {"relative path under an authority", [](Url& u) { return u.setPath("p"); }},
        {"query delimiter in path", [](Url& u) { return u.setPath("/p?x"); }},
        {"path delimiter in host", [](Url& u) { return u.setHost("h/x"); }},
        {"port in host", [](Url& u) { return u.setHost("h:80"); }},
        {"scheme starting with a digit", [](Url& u) { return u.setScheme("1http"); }},
        {"empty scheme", [](Url& u) { return u.setScheme(""); }},
    };
    const Url original = parsed("http://h/p?q#f");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Url url = original;
        EXPECT_FALSE(c.set(url));
        EXPECT_EQ(url, original);
    }
}

TEST(UrlTest, SettersAcceptValidComponents) {
    Url url = parsed("http://www.example.no/sted?app=weatherapp");
    ASSERT_TRUE(url.setHost("example.no"));
    ASSERT_TRUE(url.setScheme("https"));
    ASSERT_TRUE(url.setPath("/search/gps/59.9%3B10.7"));
    EXPECT_EQ(url.toString(), "https://example.no/search/gps/59.9%3B10.7?app=weatherapp");

    ASSERT_TRUE(url.setHost("[::1]"));
    EXPECT_EQ(url.toString(), "https://[::1]/search/gps/59.9%3B10.7?app=weatherapp");

    ASSERT_TRUE(url.setScheme(std::nullopt));
    EXPECT_EQ(url.toString(), "//[::1]/search/gps/59.9%3B10.7?app=weatherapp");
    EXPECT_FALSE(url.isAbsolute());

    Url relative = parsed("/p");
    ASSERT_TRUE(relative.setHost("h"));
    EXPECT_EQ(relative.toString(), "//h/p");

    // The components around the one set stay as written.
    Url full = parsed("http://ola@h:8080/p?q#f");
    ASSERT_TRUE(full.setPath("/ny"));
    ASSERT_TRUE(full.setHost("vert"));
    EXPECT_EQ(full.toString(), "http://ola@vert:8080/ny?q#f");
    EXPECT_EQ(full.user(), "ola");
    EXPECT_EQ(full.port(), 8080);
    Url emptyPort = parsed("http://h:/p");
    ASSERT_TRUE(emptyPort.setQuery("a"));
    EXPECT_EQ(emptyPort.toString(), "http://h:/p?a");
}

TEST(UrlTest, ResolvesReferencesAgainstABase) {
    struct Case {
        const char* base;
        const char* reference;
        const char* target;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4567/", "ulvo-ios-conf-stage.json",
         "http://127.0.0.1:4567/ulvo-ios-conf-stage.json"},
        {"http://127.0.0.1:4567", "ulvo-ios-conf-stage.json",
         "http://127.0.0.1:4567/ulvo-ios-conf-stage.json"},
        {"http://127.0.0.1:4567/conf", "ulvo-ios-conf-stage.json",
         "http://127.0.0.1:4567/ulvo-ios-conf-stage.json"},
        {"http://127.0.0.1:4567/conf/", "ulvo-ios-conf-stage.json",
         "http://127.0.0.1:4567/conf/ulvo-ios-conf-stage.json"},
        {"http://h/a/b?x#y", "https://other.no/z", "https://other.no/z"},
        {"http://h/a/b", "v%C3%A6r?q=%20", "http://h/a/v%C3%A6r?q=%20"},
        // From RFC 3986 section 5.4.
        {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        {"http://a/b/c/d;p?q", "http:g", "http:g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        const std::optional<Url> target = parsed(c.base).resolve(c.reference);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->toString(), c.target);
    }
}

TEST(UrlTest, ResolveNeedsAnAbsoluteBaseAndAValidReference) {
    EXPECT_FALSE(parsed("conf/").resolve("a.json"));
    EXPECT_FALSE(parsed("http://h/").resolve("a b.json"));
    EXPECT_FALSE(parsed("http://h/").resolve("http://h:70000/"));
}

}  // namespace
}  // namespace ulvo
