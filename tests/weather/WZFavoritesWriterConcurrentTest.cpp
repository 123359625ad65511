/*
 * Tests WZFavoritesWriter on its own, given only a file path. save hands in a list to be written
 * in the background, flush waits for that writing and reports whether it succeeded, and destroying
 * the writer waits for the last write.
 */
#include "weather/WZFavoritesWriter.h"

#include <gtest/gtest.h>

#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

// Builds count records whose title and url are both the index as text.
Array places(int count) {
    Array list;
    for (int i = 0; i < count; ++i)
        list.push_back(Value::dict({{"title", std::to_string(i)}, {"url", std::to_string(i)}}));
    return list;
}

Value fileAt(const std::filesystem::path& path) {
    const auto bytes = files::read(path);
    return bytes.hasValue() ? plist::decode(bytes.value()).value() : Value();
}

// The main thread keeps handing in lists while the worker writes; the file
// ends with the newest one, whole.
TEST(FavoritesWriterConcurrent, SavesWhileWritingEndWithTheNewestList) {
    test::TemporaryDirectory home;
    const auto path = home.path() / "Documents" / "favorites.plist";
    WZFavoritesWriter writer(path);
    for (int count = 1; count <= 150; ++count) {
        writer.save(places(count));
        // Every 50 saves a flush must leave exactly the newest list on disk, though most saves
        // arrived while an earlier one was being written.
        if (count % 50 == 0) {
            ASSERT_TRUE(writer.flush());
            EXPECT_EQ(fileAt(path), Value(places(count)));
        }
    }
    // A shorter list last shows that the file ends with the newest list, not the longest.
    writer.save(places(3));
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(fileAt(path), Value(places(3)));
}

TEST(FavoritesWriterConcurrent, TheLastWriteIsWaitedForAtTheEnd) {
    test::TemporaryDirectory home;
    const auto path = home.path() / "favorites.plist";
    {
        WZFavoritesWriter writer(path);
        writer.save(places(2));
    }
    EXPECT_EQ(fileAt(path), Value(places(2)));
}

TEST(FavoritesWriterConcurrent, AFailedWriteIsLoggedWithTheListAndReported) {
    test::TemporaryDirectory home;
    // A regular file where the Documents directory should be makes the write fail.
    ASSERT_TRUE(files::writeAtomically(home.path() / "Documents", "not a folder").ok());
    LogCapture log;
    WZFavoritesWriter writer(home.path() / "Documents" / "favorites.plist");
    writer.save(places(1));
    EXPECT_FALSE(writer.flush());
    EXPECT_TRUE(log.contains("failed to save favorites ("));
    // The failure log carries the list's description, so the record with url 0 shows up in it.
    EXPECT_TRUE(log.contains("url = 0;"));
}

}  // namespace
}  // namespace ulvo
