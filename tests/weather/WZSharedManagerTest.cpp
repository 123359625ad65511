/*
 * Tests WZSharedManager: one instance per platform, menu entries and the search link built from
 * the bundle's host keys, a search link that can be replaced, and default hosts when the keys are
 * missing.
 */
#include "weather/WZSharedManager.h"

#include <gtest/gtest.h>

#include "support/TestPlatform.h"

namespace ulvo::test {
namespace {

TEST(WZSharedManager, MenuEntriesAndSearchLinkComeFromTheBundleHosts) {
    TestPlatform tp(Value::dict(
        {{"WZWeatherSiteHost", "www.vaer.example"}, {"WZNewsSiteHost", "nyheter.example"}}));
    const auto manager = WZSharedManager::sharedManager(tp.platform());
    // A second lookup with the same platform returns the same pointer.
    EXPECT_EQ(manager, WZSharedManager::sharedManager(tp.platform()));
    const Value& entries = manager->constArray();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], Value::dict({{"title", "Værvarsel"},
                                       {"url", "http://www.vaer.example?app=weatherapp"},
                                       {"image", "home"},
                                       {"type", "website"}}));
    EXPECT_EQ(entries[1], Value::dict({{"title", "Favoritter"},
                                       {"url", "http://vaer.example/favorites?app=weatherapp"},
                                       {"image", "fav"},
                                       {"type", "website"}}));
    EXPECT_EQ(entries[2],
              Value::dict({{"title", "Værnyheter"},
                           {"url",
                            "http://nyheter.example/rss/"
                            "create.php?categories=&keywords=403&limit=20&insiderimage=1"},
                           {"image", "news"},
                           {"type", "feed"}}));
    EXPECT_EQ(manager->searchLink(), "http://vaer.example/search/gps/?app=weatherapp&q=");
    // The new link is seen through a fresh lookup, since both lookups reach the one shared
    // instance.
    manager->setSearchLink("http://other.example/?q=");
    EXPECT_EQ(WZSharedManager::sharedManager(tp.platform())->searchLink(),
              "http://other.example/?q=");
}

TEST(WZSharedManager, MissingHostsFallBackToTheDefaults) {
    // An empty bundle dictionary leaves every host at its default.
    const auto hosts = WZSiteHosts::fromBundle(BundleInfo(Value(Dictionary{})));
    EXPECT_EQ(hosts.siteBaseUrl(), "http://ulvo.no");
    EXPECT_EQ(hosts.wwwSiteBaseUrl(), "http://www.ulvo.no");
    EXPECT_EQ(hosts.appStorePrefix(), "http://itunes.apple.com/");
}

}  // namespace
}  // namespace ulvo::test
