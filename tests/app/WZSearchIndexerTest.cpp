#include "app/WZSearchIndexer.h"

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/linux/DesktopEntrySearchIndex.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

TEST(WZSearchIndexer, SystemVersionsAndOneEntryAfterTwoLaunches) {
    test::TestPlatform platform;
    const auto folder = platform.homePath() / "applications";
    DesktopEntrySearchIndex index(folder, "/opt/my apps/ulvo");
    WZSearchIndexer::indexApp(index, platform.platform().bundle(), "8.4");
    EXPECT_FALSE(std::filesystem::exists(folder));
    for (const char* version : {"9.0", "10.3", "12", ""}) {
        WZSearchIndexer::indexApp(index, platform.platform().bundle(), version);
    }
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    const auto entry = files::read(folder / "no.ulvo.weather.desktop");
    ASSERT_TRUE(entry.hasValue());
    EXPECT_NE(entry->find("Name=Ulvo.no\n"), std::string::npos);
    EXPECT_NE(entry->find("Comment=WZs værtjeneste, basert på prognoser fra Vindra. Time for "
                          "time og langtidsvarsel.\n"),
              std::string::npos);
    EXPECT_NE(entry->find("Keywords=ulvo;vær;varselet;weather;forecast;\n"), std::string::npos);
    EXPECT_NE(entry->find("Exec=\"/opt/my apps/ulvo\"\n"), std::string::npos);
    EXPECT_NE(entry->find("X-Ulvo-UniqueIdentifier=no.ulvo.weather.application.spotlight\n"),
              std::string::npos);
}

TEST(WZSearchIndexer, VersionComparison) {
    EXPECT_LT(compareVersions("8.4", "9.0"), 0);
    EXPECT_EQ(compareVersions("9", "9.0"), 0);
    EXPECT_GT(compareVersions("10.0", "9.0"), 0);
    EXPECT_GT(compareVersions("9.0.1", "9.0"), 0);
}

}  // namespace
}  // namespace ulvo
