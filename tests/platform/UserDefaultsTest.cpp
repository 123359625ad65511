/*
 * Exercises UserDefaults against a property-list file in a temporary home folder. Stored values
 * survive reopening, while registered defaults are read but never written. Values without a
 * property-list form are refused. An unreadable file is moved aside, or left untouched in Keep
 * mode. flush's result reports whether the file was written, and values that failed to reach it
 * are written on a later flush. Concurrent setters leave the newest values on disk.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

class UserDefaultsTest : public ::testing::Test {
  protected:
    test::TemporaryDirectory home;
    // The Library/Preferences folders do not exist yet, so writing the file has to create them.
    std::filesystem::path file = home.path() / "Library" / "Preferences" / "test.plist";
};

TEST_F(UserDefaultsTest, StoredValuesSurviveAndRegisteredOnesAreNeverWritten) {
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{"UserAgent", Value("registered")}, {"kept", Value(1)}});
        defaults.setObject(Value("stored"), "kept");
        // A date with a fractional second is among the stored values.
        defaults.setObject(Value(Date{1800000000.5}), "when");
        EXPECT_EQ(defaults.objectForKey("UserAgent"), Value("registered"));
        // For the same key, a stored value wins over a registered one.
        EXPECT_EQ(defaults.objectForKey("kept"), Value("stored"));  // stored wins
        defaults.synchronize();
    }  // the store waits for its writer as it goes
    const auto onDisk = plist::decode(files::read(file).value());
    ASSERT_TRUE(onDisk.hasValue());
    // The registered key is neither on disk nor in a reopened store that has not registered it.
    EXPECT_TRUE(onDisk.value()["UserAgent"].isAbsent());
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.objectForKey("kept"), Value("stored"));
    EXPECT_TRUE(reopened.objectForKey("UserAgent").isAbsent());
    reopened.removeObjectForKey("kept");
    // Setting an absent Value removes the key, just as removeObjectForKey does.
    reopened.setObject(Value(), "when");  // absent removes too
    EXPECT_TRUE(reopened.storedValues().empty());
}

TEST_F(UserDefaultsTest, ValuesWithoutPropertyListFormAreRefused) {
    UserDefaults defaults(file);
    LogCapture log;
    // A list containing null has no property-list form, so it is refused and logged and the key
    // stays absent.
    defaults.setObject(Value::list({1, Value::null()}), "bad");
    EXPECT_TRUE(defaults.objectForKey("bad").isAbsent());
    EXPECT_TRUE(log.contains("no property-list form"));
}

TEST_F(UserDefaultsTest, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    ASSERT_TRUE(files::writeAtomically(file, "<plist><dict><key>torn").ok());
    LogCapture log;
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.storedValues().empty());
    EXPECT_TRUE(log.contains("moved to"));
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        // The moved-aside file's name starts with the original name followed by ".corrupt-".
        aside |= entry.path().filename().string().rfind("test.plist.corrupt-", 0) == 0;
    }
    EXPECT_TRUE(aside);
    defaults.setObject(Value(true), "fresh");
    // After the move the store writes a fresh file, so flush succeeds.
    EXPECT_TRUE(defaults.flush());
}

// For tools that only look: an unreadable file stays as it is, and no write
// replaces it.
TEST_F(UserDefaultsTest, AKeptUnreadableFileIsNeitherMovedNorReplaced) {
    ASSERT_TRUE(files::writeAtomically(file, "<plist><dict><key>torn").ok());
    // In Keep mode the unreadable file is reported through unreadableError and the store starts
    // empty. flush then refuses to overwrite the file, leaving its bytes and the folder's single
    // entry unchanged.
    UserDefaults defaults(file, UserDefaults::Unreadable::Keep);
    ASSERT_TRUE(defaults.unreadableError());
    EXPECT_TRUE(defaults.storedValues().empty());
    defaults.setObject(Value(1), "change");
    LogCapture log;
    EXPECT_FALSE(defaults.flush());
    EXPECT_TRUE(log.contains("not replacing"));
    EXPECT_EQ(files::read(file).value(), "<plist><dict><key>torn");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    // A missing file does not count as unreadable.
    EXPECT_FALSE(UserDefaults(file.parent_path() / "absent.plist", UserDefaults::Unreadable::Keep)
                     .unreadableError());
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndTriedAgain) {
    UserDefaults defaults(file);
    // A file where the folder should be: nothing can be written.
    ASSERT_TRUE(files::writeAtomically(home.path() / "Library", "in the way").ok());
    defaults.setObject(Value(7), "seven");
    LogCapture log;
    defaults.synchronize();
    EXPECT_FALSE(defaults.flush());
    EXPECT_TRUE(log.contains("cannot write"));
    std::filesystem::remove(home.path() / "Library");
    // No new change: the values that did not reach the file are still due.
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(UserDefaults(file).objectForKey("seven"), Value(7));
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndReaders) {
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // i % 10 gives each thread 10 keys, so 4 threads leave 40 distinct keys.
                const std::string key = "k" + std::to_string(t) + "-" + std::to_string(i % 10);
                defaults.setObject(Value(i), key);
                (void)defaults.objectForKey(key);
                if (i % 50 == 0) defaults.synchronize();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.flush());
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.storedValues().size(), 40u);
}

TEST_F(UserDefaultsTest, ConcurrentHandOversLeaveTheNewestValuesOnDisk) {
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 1; i <= 100; ++i) {
                defaults.setObject(Value(i), "count" + std::to_string(t));
                defaults.synchronize();
                if (i % 25 == 0) {
                    // A flush in the middle must succeed while other threads keep handing over
                    // changes.
                    EXPECT_TRUE(defaults.flush());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.flush());
    const auto onDisk = plist::decode(files::read(file).value());
    ASSERT_TRUE(onDisk.hasValue());
    // The file must match the in-memory values exactly, with each thread's final value of 100.
    EXPECT_EQ(onDisk.value(), Value(defaults.storedValues()));
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(onDisk.value()["count" + std::to_string(t)], Value(100));
    }
}

}  // namespace
}  // namespace ulvo
