/*
 * Exercises the configuration store through its public calls, with a counting delegate attached
 * before each test body runs. Dictionary and property-list loads merge into one tree that dotted
 * key paths reach into, and the tests count how many times the delegate hears of a load. The
 * environment test stores an override and reads it back from a store created after a relaunch of
 * the test platform. The last test runs one reader against three writers to check that a snapshot
 * of the tree never mixes two loads and that no notification is lost.
 */
#include "app/WZConfigurationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

// The count is atomic because in the concurrent test three writer threads notify at the same time.
class CountingDelegate : public WZConfigurationManagerDelegate {
  public:
    void configurationManagerDidUpdateConfiguration(WZConfigurationManager&) override { ++count; }
    std::atomic<int> count{0};
};

// Fields are built in declaration order, so the test platform exists before create reads
// platform.platform(). The fixture keeps the delegate alive for the whole test.
class ConfigurationManagerTest : public ::testing::Test {
  protected:
    test::TestPlatform platform;
    std::shared_ptr<WZConfigurationManager> store =
        WZConfigurationManager::create(platform.platform());
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    void SetUp() override { store->setDelegate(delegate); }
};

TEST_F(ConfigurationManagerTest, LoadsMergeAndEveryLoadNotifiesOnce) {
    // Both dictionaries use the key A; x still being present beside y after the second load shows
    // the merge goes into the nested dictionary rather than replacing A.
    store->loadConfigurationFromDictionary(Value::dict({{"A", Value::dict({{"x", 1}})}}));
    store->loadConfigurationFromDictionary(Value::dict({{"A", Value::dict({{"y", 2}})}}));
    store->loadConfigurationFromDictionary(Value());  // absent: unchanged, still notified
    EXPECT_EQ(delegate->count.load(), 3);
    EXPECT_EQ(store->valueForConfigurationKeyPath("A.x"), Value(1));
    EXPECT_EQ(store->valueForConfigurationKeyPath("A.y"), Value(2));
    EXPECT_TRUE(store->valueForConfigurationKeyPath("A.z").isAbsent());
    // The description wraps the tree in a class prefix and a closing " >", indents four spaces per
    // nesting level and writes each entry as "key = value;".
    EXPECT_EQ(store->description(),
              "<WZConfigurationManager: {\n    A = {\n        x = 1;\n        y = 2;\n    };\n} >");
}

TEST_F(ConfigurationManagerTest, PropertyListResources) {
    const auto folder = platform.homePath() / "bundle";
    // The plist is written to a folder under the test home before that folder becomes the custom
    // bundle; value() unwraps the encoding and ok() checks that the write succeeded.
    ASSERT_TRUE(files::writeAtomically(
                    folder / "Extra.plist",
                    plist::encode(Value::dict({{"Extra", Value::dict({{"on", true}})}})).value())
                    .ok());
    store->setCustomBundle(folder);
    LogCapture log;
    store->loadConfigurationFromPlist("Extra");
    EXPECT_EQ(store->valueForConfigurationKeyPath("Extra.on"), Value(true));
    EXPECT_TRUE(log.contains("Path: " + (folder / "Extra.plist").string()));

    log.clear();
    store->loadConfigurationFromPlist("Missing");
    const auto lines = log.lines();
    // A resource that cannot be found logs exactly these two lines, with the path written as
    // "(null)", and leaves the tree as it was.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Path: (null)");
    EXPECT_EQ(lines[1], "Plist at path: (null) does not exist! Configuration will not be loaded");
    EXPECT_EQ(delegate->count.load(), 2);
}

// With nothing stored the environment is WZAppEnvProduction; an empty override is then returned as
// stored rather than falling back to that default.
TEST_F(ConfigurationManagerTest, EnvironmentOverrideIsStoredAndReadAtConstruction) {
    EXPECT_EQ(store->configurationEnvironment(), "WZAppEnvProduction");
    store->overrideConfiguration("");
    EXPECT_EQ(store->configurationEnvironment(), "");  // the stored value is the class answer
    store->overrideConfiguration("WZAppEnvStage");
    EXPECT_EQ(store->configurationEnvironment(), "WZAppEnvStage");
    // The relaunch drops in-memory state, so the new store and the static default can only see the
    // stage value through what the override stored.
    platform.relaunch();
    const auto next = WZConfigurationManager::create(platform.platform());
    EXPECT_EQ(next->overriddenConfigurationEnvironment(), "WZAppEnvStage");
    EXPECT_EQ(WZConfigurationManager::defaultConfigurationEnvironment(platform.platform()),
              "WZAppEnvStage");
}

TEST_F(ConfigurationManagerTest, ConcurrentLoadsAndLookupsSeeWholeTrees) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // Each load writes both keys with one number; a reader must never
            // see them differ.
            const Value tree = store->currentConfiguration();
            // Both keys are read from one snapshot; if a load were applied key by key, a could
            // hold one writer's n and b another's.
            if (tree["a"] != tree["b"]) ++torn;
            (void)store->valueForConfigurationKeyPath("a");
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Writer t uses n from t*1000 to t*1000+299, for example 1000 to 1299 for t = 1,
                // so two writers never write the same number.
                const int n = t * 1000 + i;
                store->loadConfigurationFromDictionary(Value::dict({{"a", n}, {"b", n}}));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    // stop is set only after every writer has joined, so the reader runs for the whole time the
    // loads are happening.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Three writers times 300 loads gives 900, one notification per load.
    EXPECT_EQ(delegate->count.load(), 900);
}

}  // namespace
}  // namespace ulvo
