/*
 * Tests that indexing the app writes one desktop entry into an applications folder under the test
 * home. The version argument decides whether anything is written, and later launches replace the
 * same file. The file's fields are checked, and the system validator must accept it without any
 * output.
 */
#include "app/WZSearchIndexer.h"

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/linux/DesktopEntrySearchIndex.h"
#include "support/Process.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

TEST(WZSearchIndexer, SystemVersionsAndOneEntryAfterTwoLaunches) {
    test::TestPlatform platform;
    const auto folder = platform.homePath() / "applications";
    // The executable path contains a space, which checks the quoting in Exec.
    DesktopEntrySearchIndex index(folder, "/opt/my apps/ulvo");
    WZSearchIndexer::indexApp(index, platform.platform().bundle(), "8.4");
    // Version 8.4 is below 9.0, so nothing is written and the folder is not even created.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Each of these four launches writes the same file name, including the empty version, so
    // exactly one file remains.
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
    // Exec quotes the path because of its space, while TryExec below takes it unquoted.
    EXPECT_NE(entry->find("Exec=\"/opt/my apps/ulvo\"\n"), std::string::npos);
    EXPECT_NE(entry->find("X-Ulvo-UniqueIdentifier=no.ulvo.weather.application.spotlight\n"),
              std::string::npos);
    // It shadows the installed entry of the same name, so it is a complete
    // entry for the same program, and it hides once that program is gone.
    for (const char* line : {"TryExec=/opt/my apps/ulvo\n", "Icon=no.ulvo.weather\n",
                             "StartupWMClass=no.ulvo.weather\n", "Categories=GTK;Utility;\n"}) {
        EXPECT_NE(entry->find(line), std::string::npos) << line;
    }
    const auto validated = test::runProcess("/usr/bin/desktop-file-validate",
                                            {(folder / "no.ulvo.weather.desktop").string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    // The validator must print neither errors nor hints, not just exit with 0.
    EXPECT_EQ(validated.out + validated.err, "");
}

TEST(WZSearchIndexer, VersionComparison) {
    EXPECT_LT(compareVersions("8.4", "9.0"), 0);
    // A missing component counts as zero, so "9" equals "9.0"; components compare as numbers, so
    // "10.0" is greater than "9.0".
    EXPECT_EQ(compareVersions("9", "9.0"), 0);
    EXPECT_GT(compareVersions("10.0", "9.0"), 0);
    EXPECT_GT(compareVersions("9.0.1", "9.0"), 0);
}

}  // namespace
}  // namespace ulvo
