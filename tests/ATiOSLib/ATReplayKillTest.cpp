// A process killed at a random point while it replays stored hits loses
// none: afterwards every hit was either delivered or is still stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATParams.h"
#include "XitiTestBed.h"
#include "platform/headless/HeadlessMainQueue.h"

// The parent's environment, copied into the child's so the child keeps every variable plus the two
// set below.
extern char** environ;

namespace ulvo {
namespace {

using test::ReceivedHit;
using test::XitiTestBed;

// Hits stored before the child starts; the kill point is drawn from 1 to one less than this.
constexpr int kStoredHits = 400;
// These carry the home directory and collector port to the child; if either is missing, the child
// test skips.
constexpr const char* kHomeVariable = "ULVO_REPLAY_CHILD_HOME";
constexpr const char* kPortVariable = "ULVO_REPLAY_CHILD_PORT";

// The child: a process over the given home that flushes the offline store
// to the collector on the given port. Run only by the test below.
TEST(XitiReplayKill, DISABLED_ReplayChild) {
    const char* home = std::getenv(kHomeVariable);
    const char* port = std::getenv(kPortVariable);
    // Run directly, with no variables set, the child skips instead of failing.
    if (!home || !port) GTEST_SKIP();
    auto info = BundleInfo::load(BundleInfo::locate());
    ASSERT_TRUE(info.hasValue());
    Dictionary dictionary = *info.value().dictionary().asDictionary();
    dictionary.insert_or_assign("ATTagInfoSubDomain", Value("127.0.0"));
    dictionary.insert_or_assign("ATTagInfoLogDomain", Value(std::string(".1:") + port));
    dictionary.insert_or_assign("ATTagInfoSiteId", Value("123456"));
    auto clock = std::make_shared<SystemClock>();
    // A platform over the parent's home, with a real clock, a headless main queue and a curl
    // client, so hits go over the network to the parent's collector.
    auto platform = std::make_shared<Platform>(
        AppHome(home), std::make_shared<const BundleInfo>(Value(std::move(dictionary))), clock,
        std::make_shared<HeadlessMainQueue>(clock), std::make_shared<CurlHttpClient>());
    // The fixed monitor defaults to kReachable, so the tag sees the network as up.
    platform->setNetworkMonitor(std::make_shared<test::FixedNetworkMonitor>());
    const auto tag = ATTag::sharedATTag(*platform);
    tag->setOfflineMode(2);
    tag->sendNow();
    // Blocks until the flush has run, unless the parent kills the process first.
    tag->operationQueue().waitUntilAllOperationsAreFinished();
}

// Starts this same binary again, running only the child test, with stdout and stderr sent to
// /dev/null. Returns -1 if posix_spawn fails.
pid_t spawnChild(const std::filesystem::path& home, int port) {
    const std::string homeEntry = std::string(kHomeVariable) + "=" + home.string();
    const std::string portEntry = std::string(kPortVariable) + "=" + std::to_string(port);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    // homeEntry and portEntry must outlive posix_spawn, which reads these pointers.
    environment.push_back(const_cast<char*>(homeEntry.c_str()));
    environment.push_back(const_cast<char*>(portEntry.c_str()));
    environment.push_back(nullptr);
    const char* arguments[] = {"child", "--gtest_filter=XitiReplayKill.DISABLED_ReplayChild",
                               "--gtest_also_run_disabled_tests", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // /proc/self/exe names the running binary, which ties this to Linux.
    const int error = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr,
                                  const_cast<char**>(arguments), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

TEST(XitiReplayKill, EveryHitIsDeliveredOrStillStored) {
    std::mt19937 random{std::random_device{}()};
    // Four rounds, each with a fresh test bed and a new random kill point.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The collector starts down, so every hit stays in the offline store.
        XitiTestBed bed(/*collectorUp=*/false);
        const auto tag = bed.tag();
        tag->setOfflineMode(2);
        for (int i = 0; i < kStoredHits; ++i) {
            ATParams params(bed.tag());
            params.setPage("k" + std::to_string(i));
            params.xt_sendTag();
        }
        bed.waitForQueue();
        ASSERT_EQ(tag->getNbHitsOffline(), kStoredHits);

        bed.bringCollectorUp();
        // The kill point lies between 1 and 399 arrived hits. With 150, for example, the loop
        // below waits until at least 150 hits are in.
        const std::size_t killAfter =
            std::uniform_int_distribution<std::size_t>(1, kStoredHits - 1)(random);
        const pid_t child = spawnChild(bed.platform().home().root(), bed.port());
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool exited = false;
        // Polls every 200 microseconds until enough hits have arrived, the child has exited on its
        // own, or 60 seconds have passed.
        while (bed.hits().size() < killAfter && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A further random 0 to 300 microseconds, so the kill falls at varying points within a
        // send.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(random)));
        if (!exited) {
            // SIGKILL gives the child no chance to clean up; the blocking waitpid then reaps it.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }

        std::set<std::string> delivered;
        for (const auto& hit : bed.hits())
            delivered.insert(hit.get("p"));
        std::set<std::string> stored;
        // Reads the store the child was flushing, through this process's tag database.
        for (const auto& row : tag->database().readAllHits()) {
            stored.insert(ReceivedHit::parse(row.hitUrl).get("p"));
        }
        EXPECT_GE(delivered.size(), killAfter);
        EXPECT_FALSE(exited) << "the replay ended before the kill";
        // A page may be both delivered and still stored; only a page found in neither counts as
        // lost.
        for (int i = 0; i < kStoredHits; ++i) {
            const std::string page = "k" + std::to_string(i);
            EXPECT_TRUE(delivered.count(page) || stored.count(page)) << page << " was lost";
        }
    }
}

}  // namespace
}  // namespace ulvo
