/*
 * Tests files::moveAside, which moves a damaged file aside, when name clashes and concurrent
 * callers occur. setAside lists every entry in a folder whose name contains ".corrupt-". The tests
 * read each listed copy to see that no content was lost or overwritten.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <set>
#include <thread>

#include "support/TestPlatform.h"

namespace ulvo {
namespace {

std::vector<std::filesystem::path> setAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Copies with ".corrupt-" followed by the current second, and the next two, are written first.
// Each moveAside must then choose another name. All six contents must still be found at the end.
TEST(Files, ASetAsideCopyNeverReplacesAnEarlierOne) {
    test::TemporaryDirectory home;
    const auto file = home.path() / "favorites.plist";
    // Copies from earlier in this second (and the next two) are already there.
    const std::time_t now = std::time(nullptr);
    std::set<std::string> expected;
    for (std::time_t second = now; second <= now + 2; ++second) {
        auto taken = file;
        taken += ".corrupt-" + std::to_string(second);
        ASSERT_TRUE(files::writeAtomically(taken, "earlier " + std::to_string(second)).ok());
        expected.insert("earlier " + std::to_string(second));
    }
    for (const char* content : {"first", "second", "third"}) {
        ASSERT_TRUE(files::writeAtomically(file, content).ok());
        const auto aside = files::moveAside(file);
        ASSERT_TRUE(aside);
        // A successful move leaves nothing at the original path, and the copy keeps the content
        // that was written.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(files::read(*aside).value(), content);
        expected.insert(content);
    }
    std::set<std::string> contents;
    for (const auto& path : setAside(home.path()))
        contents.insert(files::read(path).value());
    EXPECT_EQ(contents, expected);
    EXPECT_FALSE(files::moveAside(file));  // nothing left to move
}

// Processes meeting the same damaged file at once: each copy is kept once.
TEST(Files, ConcurrentSetAsidesKeepEveryCopy) {
    test::TemporaryDirectory home;
    const auto file = home.path() / "defaults.plist";
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> moved{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string content = std::to_string(t) + "/" + std::to_string(round);
                // When another thread has already moved the file, moveAside gives an empty result
                // and the round is not counted.
                if (!files::writeAtomically(file, content, files::Durability::Later).ok()) continue;
                if (files::moveAside(file)) ++moved;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> contents;
    const auto copies = setAside(home.path());
    for (const auto& path : copies)
        contents.insert(files::read(path).value());
    // Each successful move left exactly one copy. Because every content "t/round" is unique,
    // distinct contents mean that no copy replaced another.
    EXPECT_EQ(copies.size(), static_cast<std::size_t>(moved.load()));
    EXPECT_EQ(contents.size(), copies.size());  // no copy written over another
    EXPECT_GT(moved.load(), 0);
}

}  // namespace
}  // namespace ulvo
