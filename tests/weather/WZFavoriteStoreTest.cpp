/*
 * Tests the favorites store reached through WZFavoriteViewController's shared instance: adding,
 * removing, moving and loading records, and the plist file kept at favoritesPath. Each record is a
 * dictionary with a title and a url, and membership and removal match on the url alone.
 * fileContents flushes before it reads, so pending saves are on disk before any check of the file.
 * The later tests check that the file's bytes match the XML property-list encoder for unusual
 * lists, and that killing a process while it saves leaves a file that still decodes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo {
namespace {

// Builds the two-key dictionary the store keeps for one favorite; the tests compare whole records
// of this shape.
Value record(const char* title, const char* url) {
    return Value::dict({{"title", title}, {"url", url}});
}

class FavoriteStoreTest : public ::testing::Test {
  protected:
    // The flush comes first so the file reflects every earlier call. A missing file gives an empty
    // Value, which a test can compare against instead of failing.
    Value fileContents() {
        store()->flush();
        const auto bytes = files::read(store()->favoritesPath());
        return bytes.hasValue() ? plist::decode(bytes.value()).value() : Value();
    }
    // Not cached in a member: each call asks the platform again, which matters once
    // platform.relaunch() has run.
    std::shared_ptr<WZFavoriteViewController> store() {
        return WZFavoriteViewController::sharedWZFavoriteManager(platform.platform());
    }
    test::TestPlatform platform;
};

TEST_F(FavoriteStoreTest, AddWritesAnXmlArrayAndMembershipIsByUrl) {
    EXPECT_TRUE(store()->favorites().empty());  // fresh install
    store()->addFavorite(record("Oslo", "http://site/sted/oslo"));
    EXPECT_EQ(fileContents(), Value::list({record("Oslo", "http://site/sted/oslo")}));
    const auto bytes = files::read(store()->favoritesPath()).value();
    // rfind with position 0 only looks at the start, so this checks that the file opens with the
    // XML declaration.
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
    // A different title with the same url still counts as a favorite.
    EXPECT_TRUE(store()->isFavorite(record("Other title", "http://site/sted/oslo")));

    // With "Oslo again" skipped and Bergen added at the front, the expected order below is Bergen,
    // then Oslo.
    store()->addFavorite(record("Oslo again", "http://site/sted/oslo"));  // same URL: nothing
    store()->addFavorite(record("Bergen", "http://site/sted/bergen"));
    EXPECT_EQ(fileContents(), Value::list({record("Bergen", "http://site/sted/bergen"),
                                           record("Oslo", "http://site/sted/oslo")}));
    // After a relaunch the list can only come from the file written above.
    platform.relaunch();
    EXPECT_EQ(store()->favorites().size(), 2u);
    EXPECT_TRUE(store()->isFavorite(record("", "http://site/sted/bergen")));
}

TEST_F(FavoriteStoreTest, HandEditedDuplicatesLoseTheLaterOneAndUrlLessRecordsStay) {
    const Value list = Value::list({record("A", "u1"), record("B", "u2"), record("A2", "u1"),
                                    Value::dict({{"title", "no url"}})});
    // Writes the file directly, bypassing the store, so loadFavorites must take the list exactly
    // as found, duplicates included.
    ASSERT_TRUE(files::writeAtomically(store()->favoritesPath(), plist::encode(list).value()).ok());
    store()->loadFavorites();
    // u1 appears twice, and only the later entry (A2) goes, so A stays and isFavorite below still
    // reports true.
    store()->removeFavorite(record("whatever", "u1"));
    EXPECT_EQ(fileContents(), Value::list({record("A", "u1"), record("B", "u2"),
                                           Value::dict({{"title", "no url"}})}));
    EXPECT_TRUE(store()->isFavorite(record("", "u1")));
    // A record without a url never matches, not even the identical url-less entry kept in the
    // list.
    EXPECT_FALSE(store()->isFavorite(Value::dict({{"title", "no url"}})));
    store()->removeFavorite(Value::dict({{"title", "no url"}}));  // matches nothing
    EXPECT_EQ(store()->favorites().size(), 3u);
}

TEST_F(FavoriteStoreTest, MovingFirstToLast) {
    // Each add goes to the front, so the list ends as 1, 2, 3.
    for (const char* name : {"3", "2", "1"})
        store()->addFavorite(record(name, name));
    // Taking "1" out of index 0 and inserting it at index 2 gives 2, 3, 1.
    store()->moveFavorite(0, 2);
    EXPECT_EQ(fileContents(), Value::list({record("2", "2"), record("3", "3"), record("1", "1")}));
    // The same index for source and target, then a source past the end; neither changes the count.
    store()->moveFavorite(1, 1);
    store()->moveFavorite(7, 0);  // out of range: nothing
    EXPECT_EQ(store()->favorites().size(), 3u);
}

TEST_F(FavoriteStoreTest, AFileThatIsNotAnArrayIsMovedAside) {
    // The text does not decode to an array, so loading must treat the file as unusable.
    ASSERT_TRUE(files::writeAtomically(store()->favoritesPath(), "<plist><dict>").ok());
    LogCapture log;
    store()->loadFavorites();
    EXPECT_TRUE(store()->favorites().empty());
    EXPECT_TRUE(log.contains("moved to"));
    // The bad file is renamed away rather than left in place to be read again.
    EXPECT_FALSE(std::filesystem::exists(store()->favoritesPath()));
}

TEST_F(FavoriteStoreTest, TitlesFromTheSubheader) {
    struct Case {
        std::optional<std::string> subheader;
        const char* title;
    };
    // The rows show a leading "Værvarsel - " being dropped and the rest trimmed; text without that
    // prefix is kept untrimmed, only the first separator is split, and empty, missing or
    // prefix-only text gives "WZ Favoritt".
    const Case cases[] = {
        {"Værvarsel -  Oslo \n", "Oslo"},
        {"  Bergen sentrum ", "  Bergen sentrum "},
        {"Værvarsel - Sogn - Fjordane", "Sogn - Fjordane"},
        {"", "WZ Favoritt"},
        {std::nullopt, "WZ Favoritt"},
        {"Værvarsel - ", "WZ Favoritt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WZFavoriteViewController::recordForPage(c.subheader, "u"), record(c.title, "u"));
    }
}

// The file's bytes are the property-list encoder's for every kind of list a
// hand can leave.
TEST_F(FavoriteStoreTest, FileBytesAreThePropertyListEncodersForEveryList) {
    // The rows cover markup and quote characters, tabs and newlines, empty strings, empty
    // dictionaries, extra keys, a bare string entry, control characters, bytes that are not valid
    // UTF-8, and two keys that repair to the same text.
    const Value lists[] = {
        Value::list({}),
        Value::list({record("Tromsø & <Sør> \"i\" 'år'", "http://site/?a=1&b=2"),
                     record("tab\tand\nline", "u"), record("", "")}),
        Value::list({Value::dict({}), Value::dict({{"title", "no url"}}),
                     Value::dict({{"a<b", "x"}, {"title", "t"}, {"url", "u"}})}),
        Value::list({Value::dict({{"title", "t"}, {"url", "u"}, {"rank", 3}})}),
        Value::list({Value("a bare text"), record("t", "u")}),
        Value::list({record("bell \x07 and return \r", "u")}),
        Value::list({record("not UTF-8 \xff\xfe", "u")}),
        // Keys that repair to the same text.
        Value::list({Value::dict({{"a\x01", "x"}, {"a\x02", "y"}, {"url", "u"}})}),
    };
    for (const Value& list : lists) {
        SCOPED_TRACE(list.description());
        // The writer encodes the array itself; each row must give byte-for-byte what plist::encode
        // gives in XML format for the same list.
        const auto bytes = WZFavoritesWriter::encode(*list.asArray());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, plist::encode(list, plist::Format::Xml).value());
    }
}

// A process saving in a loop is killed at random moments; the file always
// reads back as a whole list.
TEST_F(FavoriteStoreTest, KilledWhileSavingLeavesAWholeFile) {
    // A fixed seed makes the kill moments the same on every run.
    std::mt19937 random(42);
    for (int round = 0; round < 15; ++round) {
        const pid_t child = fork();
        // The child never leaves this loop; each add, and each move once there are more than 40
        // entries, triggers another save until the parent kills it.
        if (child == 0) {
            auto& favorites = *store();
            for (int i = 0;; ++i) {
                favorites.addFavorite(record(("Sted " + std::to_string(i)).c_str(),
                                             ("http://site/" + std::to_string(i)).c_str()));
                if (favorites.favorites().size() > 40) favorites.moveFavorite(0, 40);
            }
        }
        // Waits between 2 and 22 milliseconds before the kill.
        usleep(2000 + random() % 20000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const auto bytes = files::read(store()->favoritesPath());
        if (!bytes.hasValue()) continue;  // killed before the first save
        const auto decoded = plist::decode(bytes.value());
        // Whenever a file exists it must decode, so a save interrupted at any moment leaves either
        // the old list or the new one.
        ASSERT_TRUE(decoded.hasValue()) << "round " << round;
        EXPECT_TRUE(decoded.value().isArray());
    }
}

}  // namespace
}  // namespace ulvo
