#include "weather/WZNavigationPolicy.h"

#include <gtest/gtest.h>

namespace ulvo {
namespace {

using enum NavigationFollowUp;
using enum NavigationType;
constexpr auto kAllow = NavigationActionPolicy::Allow;
constexpr auto kCancel = NavigationActionPolicy::Cancel;

struct PolicyCase {
    const char* what;
    std::string url;
    // When main equals url the request is for the top-level page; a different main makes it a
    // sub-frame load.
    std::string main;  // empty: the same as url
    NavigationType kind;
    NavigationActionPolicy decision;
    NavigationFollowUp then;
    std::string followUrl;
};

void expectCases(const WZNavigationRules& rules, const std::vector<PolicyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome =
            decideNavigationPolicy({c.url, c.main.empty() ? c.url : c.main, c.kind}, rules);
        EXPECT_EQ(outcome.decision, c.decision);
        EXPECT_EQ(outcome.then, c.then);
        EXPECT_EQ(outcome.url, c.followUrl);
    }
}

// The default hosts, used for the home page.
WZNavigationRules homeRules() {
    return WZNavigationRules::forHosts(WZSiteHosts{});
}

TEST(WZNavigationPolicy, HomePageListsAreBuiltFromTheHosts) {
    const auto lists = WZNavigationLists::forHosts(WZSiteHosts{});
    // The always-open prefixes are the site plus two embed prefixes, the home list is the site
    // alone, and the only exception is the site's /info page.
    EXPECT_EQ(lists.prefixesToAlwaysOpenInMain,
              (std::vector<std::string>{"http://ulvo.no", "https://twitter.com/i/jot",
                                        "https://platform.twitter.com/jot.html"}));
    EXPECT_EQ(lists.homeURLArray, (std::vector<std::string>{"http://ulvo.no"}));
    EXPECT_EQ(lists.pagesExceptionsArray, (std::vector<std::string>{"http://ulvo.no/info"}));
}

TEST(WZNavigationPolicy, DecisionTable) {
    // Used as main, this makes a row's request a sub-frame of a site page.
    const std::string sub = "http://ulvo.no/sted/Oslo";  // a page holding sub-frames
    expectCases(
        homeRules(),
        {
            {"menu home URL under www", "http://www.ulvo.no?app=weatherapp", "", Other, kCancel,
             Load, "http://ulvo.no?app=weatherapp"},
            {"www form anywhere, every www. removed",
             "http://x.example/?to=http://www.ulvo.no/www.a", "", LinkActivated, kCancel, Load,
             "http://x.example/?to=http://ulvo.no/a"},
            {"www rule before the kind", "http://www.ulvo.no/", "", BackForward, kCancel, Load,
             "http://ulvo.no/"},
            {"site link", "http://ulvo.no/sted/Oslo", "", LinkActivated, kAllow, None, ""},
            {"site form", "http://ulvo.no/search?q=Bergen", "", FormSubmitted, kAllow, None, ""},
            {"rewritten home loads", "http://ulvo.no?app=weatherapp", "", Other, kAllow, None, ""},
            {"exception page link", "http://ulvo.no/info", "", LinkActivated, kCancel, Browser,
             "http://ulvo.no/info"},
            {"exception page, top level", "http://ulvo.no/info", "", Other, kCancel, Browser,
             "http://ulvo.no/info"},
            {"exception page in a sub-frame", "http://ulvo.no/info", sub, Other, kAllow, None, ""},
            {"exception is exact", "http://ulvo.no/info/", "", LinkActivated, kAllow, None, ""},
            {"outside link", "http://example.com/news", "", LinkActivated, kCancel, Browser,
             "http://example.com/news"},
            {"outside form", "http://example.com/f", "", FormSubmitted, kCancel, Browser,
             "http://example.com/f"},
            {"outside redirect of the page", "http://example.com/", "", Other, kCancel, Browser,
             "http://example.com/"},
            {"outside sub-frame (advert)", "http://ads.example/slot", sub, Other, kAllow, None, ""},
            {"embed in a sub-frame", "https://platform.twitter.com/jot.html#x", sub, Other, kAllow,
             None, ""},
            {"embed link", "https://twitter.com/i/jot?id=1", "", LinkActivated, kAllow, None, ""},
            {"back/forward outside", "http://example.com/", "", BackForward, kAllow, None, ""},
            {"reload outside", "http://example.com/", "", Reload, kAllow, None, ""},
            {"form resubmitted outside", "http://example.com/", "", FormResubmitted, kAllow, None,
             ""},
            {"app-store app link", "http://itunes.apple.com/no/app/ulvo/id1", "", LinkActivated,
             kCancel, System, "http://itunes.apple.com/no/app/ulvo/id1"},
            {"app-store rule before the kind", "http://itunes.apple.com/x", "", Reload, kCancel,
             System, "http://itunes.apple.com/x"},
            {"app store over https is outside", "https://itunes.apple.com/app/x", "", LinkActivated,
             kCancel, Browser, "https://itunes.apple.com/app/x"},
        });
}

TEST(WZNavigationPolicy, AppStoreLinksWithoutAppGoOnThroughThePolicy) {
    // An app-store host other than the default, to show the rule follows the configured host.
    WZSiteHosts hosts;
    hosts.appStore = "store.example";
    // A store URL without an app path falls through to the ordinary outside rules, so back/forward
    // is allowed.
    expectCases(WZNavigationRules::forHosts(hosts),
                {
                    {"names an app", "http://store.example/no/app/id1", "", LinkActivated, kCancel,
                     System, "http://store.example/no/app/id1"},
                    {"no app: outside link", "http://store.example/genre/6001", "", LinkActivated,
                     kCancel, Browser, "http://store.example/genre/6001"},
                    {"no app: back/forward allowed", "http://store.example/genre/6001", "",
                     BackForward, kAllow, None, ""},
                });
}

TEST(WZNavigationPolicy, SitePrefixMatchesOnlyAtABoundary) {
    // A prefix counts only when it ends the URL or is followed by '/', '?', '#' or a port, so
    // look-alike hosts, user info and longer host names are outside.
    expectCases(homeRules(),
                {
                    {"look-alike host", "http://ulvo.no.evil.example/", "", LinkActivated, kCancel,
                     Browser, "http://ulvo.no.evil.example/"},
                    {"look-alike host, top level", "http://ulvo.no.evil.example/", "", Other,
                     kCancel, Browser, "http://ulvo.no.evil.example/"},
                    {"user info", "http://ulvo.no@evil.example/", "", LinkActivated, kCancel,
                     Browser, "http://ulvo.no@evil.example/"},
                    {"longer host", "http://ulvo.nox/", "", LinkActivated, kCancel, Browser,
                     "http://ulvo.nox/"},
                    {"bare site", "http://ulvo.no", "", LinkActivated, kAllow, None, ""},
                    {"query", "http://ulvo.no?app=weatherapp", "", LinkActivated, kAllow, None, ""},
                    {"fragment", "http://ulvo.no#top", "", LinkActivated, kAllow, None, ""},
                    {"port", "http://ulvo.no:8080/sted", "", LinkActivated, kAllow, None, ""},
                    {"not a port", "http://ulvo.no:x@evil.example/", "", LinkActivated, kCancel,
                     Browser, "http://ulvo.no:x@evil.example/"},
                    {"embed page name goes on", "https://twitter.com/i/jotting", "", LinkActivated,
                     kCancel, Browser, "https://twitter.com/i/jotting"},
                });
    // ":80" counts as a port, ":80x" does not, and an empty prefix never matches.
    EXPECT_TRUE(hasPrefixAtBoundary("http://ulvo.no:80", "http://ulvo.no"));
    EXPECT_FALSE(hasPrefixAtBoundary("http://ulvo.no:80x", "http://ulvo.no"));
    EXPECT_FALSE(hasPrefixAtBoundary("http://ulvo.no", ""));
}

TEST(WZNavigationPolicy, BrowserTargetsTrimOneTrailingSlashForTheHomeTest) {
    const auto lists = WZNavigationLists::forHosts(WZSiteHosts{});
    // One trailing slash is trimmed before comparing with the home URL, so both forms of the home
    // URL stay inside.
    EXPECT_TRUE(browserURLStaysInside("http://ulvo.no/", lists));
    EXPECT_TRUE(browserURLStaysInside("http://ulvo.no", lists));
    EXPECT_TRUE(browserURLStaysInside("http://ulvo.no/sted/Oslo", lists));
    EXPECT_FALSE(browserURLStaysInside("http://ulvo.no/info", lists));
    // The exception test uses the untrimmed URL.
    EXPECT_TRUE(browserURLStaysInside("http://ulvo.no/info/", lists));
    // "/" trims to an empty string, which matches nothing.
    EXPECT_FALSE(browserURLStaysInside("/", lists));
    EXPECT_FALSE(browserURLStaysInside("http://example.com/", lists));
    EXPECT_FALSE(browserURLStaysInside("http://ulvo.no.evil.example/", lists));
}

TEST(WZNavigationPolicy, WwwRemovalIsOnePassAndAlwaysShortens) {
    EXPECT_EQ(removingWww("http://www.ulvo.no/www.x"), "http://ulvo.no/x");
    EXPECT_EQ(removingWww("no match"), "no match");
    // One pass, like the platform's replace: what the removal joins stays.
    EXPECT_EQ(removingWww("wwww.ww."), "www.");
    const std::string nested = "http://www.ulvo.no/http://wwww.ww.ulvo.no";
    const auto first = decideNavigationPolicy({nested, nested, Other}, homeRules());
    ASSERT_EQ(first.then, Load);
    const auto second = decideNavigationPolicy({first.url, first.url, Other}, homeRules());
    ASSERT_EQ(second.then, Load);
    EXPECT_LT(second.url.size(), first.url.size());
    const auto third = decideNavigationPolicy({second.url, second.url, Other}, homeRules());
    EXPECT_EQ(third.then, None);
}

}  // namespace
}  // namespace ulvo
