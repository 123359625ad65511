#include "base/PublishedValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ulvo {
namespace {

// A version that counts the live ones and can tell a torn read.
struct Version {
    explicit Version(std::atomic<int>& live, int versionNumber)
        : live_(&live), number(versionNumber), check(-versionNumber) {
        ++*live_;
    }
    Version(const Version& other) : live_(other.live_), number(other.number), check(other.check) {
        ++*live_;
    }
    Version& operator=(const Version&) = delete;
    ~Version() { --*live_; }

    std::atomic<int>* live_;
    int number;
    int check;
};

TEST(PublishedValue, AReplacedVersionIsFreedOnceNoReaderHoldsIt) {
    auto first = std::make_shared<int>(1);
    const std::weak_ptr<int> firstGone = first;
    PublishedValue<std::shared_ptr<int>> value(std::move(first));

    // Nobody reading: freed by the store that replaced it.
    value.store(std::make_shared<int>(2));
    EXPECT_TRUE(firstGone.expired());

    std::weak_ptr<int> secondGone;
    {
        const auto reader = value.read();
        secondGone = *reader;
        value.store(std::make_shared<int>(3));
        // Still held: the reader keeps the version it read.
        ASSERT_FALSE(secondGone.expired());
        EXPECT_EQ(**reader, 2);
        EXPECT_EQ(**value.read(), 3);
        value.update([](const std::shared_ptr<int>& current) {
            return std::make_shared<int>(*current + 1);
        });
        EXPECT_FALSE(secondGone.expired());
    }
    // The last reader freed both versions retired meanwhile.
    EXPECT_TRUE(secondGone.expired());
    EXPECT_EQ(**value.read(), 4);
}

TEST(PublishedValue, ConcurrentReadersSeeWholeVersionsAndNothingIsKept) {
    std::atomic<int> live{0};
    {
        PublishedValue<Version> value(Version(live, 0));
        std::atomic<bool> done{false};
        std::atomic<long> torn{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                int last = 0;
                while (!done.load()) {
                    const auto version = value.read();
                    if (version->check != -version->number || version->number < last) ++torn;
                    last = version->number;
                }
            });
        }
        for (int n = 1; n <= 2000; ++n) {
            if (n % 2) {
                value.store(Version(live, n));
            } else {
                value.update(
                    [&](const Version& current) { return Version(live, current.number + 1); });
            }
        }
        done = true;
        for (auto& reader : readers)
            reader.join();
        EXPECT_EQ(torn.load(), 0);
        EXPECT_EQ(value.read()->number, 2000);
        // Only the current version is left once the readers are gone.
        EXPECT_EQ(live.load(), 1);
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(PublishedValue, CodeUnderAReaderMayPublish) {
    PublishedValue<int> value(1);
    {
        const auto outer = value.read();
        value.store(*outer + 1);
        const auto inner = value.read();
        value.store(*inner + 1);
        EXPECT_EQ(*outer, 1);
        EXPECT_EQ(*inner, 2);
    }
    EXPECT_EQ(*value.read(), 3);
}

}  // namespace
}  // namespace ulvo
