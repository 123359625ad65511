/*
 * Drives a Spring measurement client end to end against a local HTTP server whose reply status
 * each test sets. The client runs on a test platform with a main queue run by hand and a clock
 * that moves only when told. A test builds the client with makeSpring and commits events live or
 * in offline mode. It then uses settle or tick to run the timer that sends buffered events in
 * batches. Finally it compares the server's recorded targets with paths built by livePath and
 * bufferedPath plus timeQuery, and checks the buffer file and the log where needed.
 */
#include "spring/Spring.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <thread>

#include "platform/Files.h"
#include "platform/Log.h"
#include "spring/KMSException.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

constexpr const char* kVendorIdentifier = "TEST-VENDOR-ID";
constexpr const char* kHashedVendorIdentifier = "5a77d4a427b7f0d9";  // md5, first 16
constexpr const char* kUserAgent = "TestAgent/1.0";

// A measurement server on 127.0.0.1 that answers with the status it is told
// and records every request (path and User-Agent).
class SpringTest : public ::testing::Test {
  protected:
    // The handler reads status_ on the server's thread for each request, hence the atomic; the
    // platform is made after start so its info can carry the server's port.
    SpringTest() {
        server_.server().Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = status_.load();
        });
        server_.start();
        platform_ = std::make_unique<test::TestPlatform>(infoOverrides());
    }

    // Points the measurement domain at the local server; relaunch is given the same overrides so a
    // restarted client reaches the same port.
    Value infoOverrides() const {
        return Value::dict(
            {{"SpringMeasurementDomain", "localhost:" + std::to_string(server_.port())}});
    }

    static SpringEnvironment environment() {
        SpringEnvironment environment;
        environment.systemName = "Linux";
        environment.systemVersion = "6.1.0";
        environment.vendorIdentifier = kVendorIdentifier;
        environment.webViewUserAgent = [] { return std::string(kUserAgent); };
        return environment;
    }

    // Each call builds a new client on the same platform, so it shares the home folder and buffer
    // file with any earlier one.
    std::shared_ptr<Spring> makeSpring(const Value& settings = {}) {
        auto spring =
            Spring::initWithSiteAndApplication("wz", "korvik/ulvo", settings, environment(),
                                               SpringServices::of(platform_->platform()));
        // The timer's first tick comes at once; let it pass over the empty buffer.
        settle(*spring);
        return spring;
    }

    // Runs what is due on the main queue and waits for Spring's queues.
    void settle(Spring& spring) {
        platform_->mainQueue().runUntilIdle();
        spring.waitUntilAllOperationsAreFinished();
    }
    // One timer interval later.
    void tick(Spring& spring) {
        // Moving the main queue on by offlineSendDelay (10 by default) makes the next timer tick
        // due and runs it; the wait lets the sends it queued finish.
        platform_->mainQueue().advance(spring.offlineSendDelay());
        spring.waitUntilAllOperationsAreFinished();
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.requests())
            targets.push_back(request.target);
        return targets;
    }

    // The path for one event {"ac": action} sent live.
    static std::string livePath(const std::string& action) {
        return "/j0=,,,;+,ac=" + action + "+app=korvik%2Fulvo+ifv=" + kHashedVendorIdentifier +
               "+v=iOS%201.8.8;;;";
    }
    // The path for a buffered event {"n": n} created at `createTime`.
    static std::string bufferedPath(int n, std::int64_t createTime) {
        return "/j0=,,,;+,app=korvik%2Fulvo+ifv=" + std::string(kHashedVendorIdentifier) +
               "+n=" + std::to_string(n) + "+v=iOS%201.8.8;;+" + std::to_string(createTime) + ";";
    }
    // The lt query is the request time in milliseconds written in base 36; the clock stands still
    // between commit and check, so it equals what the client sent.
    std::string timeQuery() const {
        return "?lt=" + Spring::convertNumberToStringWithRadix(
                            Spring::requestTime(platform_->clock().now()), 36);
    }

    test::TestServer server_;
    std::atomic<int> status_{200};
    std::unique_ptr<test::TestPlatform> platform_;
};

TEST_F(SpringTest, StartsWithTheDefaultsAndTheRowOfItsMeasurementDomain) {
    const auto spring = makeSpring();
    EXPECT_TRUE(spring->isTracking());
    EXPECT_FALSE(spring->offlineMode());
    EXPECT_FALSE(spring->debug());
    EXPECT_EQ(spring->timeout(), 10);
    EXPECT_EQ(spring->bufferSize(), 1000);
    EXPECT_EQ(spring->ringBuffer()->getSize(), 1000);
    EXPECT_EQ(spring->offlineSendDelay(), 10);
    EXPECT_EQ(spring->offlineSendCount(), 20);
    EXPECT_TRUE(spring->panelAppService());
    EXPECT_EQ(spring->newUrlScheme(), "no.tns.ipm");
    EXPECT_EQ(spring->oldUrlScheme(), "tnscsPanelApp");
    EXPECT_EQ(spring->userAgent(), kUserAgent);
    EXPECT_EQ(spring->ringBuffer()->bufferFile(),
              platform_->homePath() / "Library" / ".spring" / ".buffer.ser");
    // Spring_Service_Panel set to false in the settings turns the panel app service off.
    EXPECT_FALSE(makeSpring(Value::dict({{"Spring_Service_Panel", false}}))->panelAppService());
}

// A live commit is sent at once; the Host header puts the site wz in front of the measurement
// domain.
TEST_F(SpringTest, ALiveEventGoesOutWithItsFieldsTimeAndUserAgent) {
    const auto spring = makeSpring();
    spring->commit(Value::dict({{"ac", "spring.STARTED"}}));
    spring->waitUntilAllOperationsAreFinished();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, livePath("spring.STARTED") + timeQuery());
    EXPECT_EQ(requests[0].header("User-Agent"), kUserAgent);
    EXPECT_EQ(requests[0].header("Host"), "wz.localhost:" + std::to_string(server_.port()));
}

TEST_F(SpringTest, TheBackgroundActionIsSentFromItsOwnQueue) {
    const auto spring = makeSpring();
    spring->commit(Value::dict({{"ac", "spring.BACKGROUND"}}));
    spring->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(targets(), std::vector<std::string>{livePath("spring.BACKGROUND") + timeQuery()});
}

// A live event answered with 500 is not kept in the buffer, so the following tick sends nothing
// more.
TEST_F(SpringTest, AFailedLiveEventIsLost) {
    const auto spring = makeSpring();
    status_ = 500;
    spring->commit(Value::dict({{"ac", "spring.STARTED"}}));
    spring->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
    tick(*spring);
    EXPECT_EQ(server_.requestCount(), 1u);
}

// Each commit comes one second after the last, so event n is created at start + 1 + n; the 25
// events go out as a batch of offlineSendCount = 20, oldest first, and then the last 5.
TEST_F(SpringTest, OfflineCommitsOnlyBufferAndEachTickSendsTwentyOldestFirst) {
    const auto spring = makeSpring();
    spring->setOfflineMode(true);
    const std::int64_t start = spring->getCurrentTime();
    for (int n = 0; n < 25; ++n) {
        platform_->clock().advance(1);  // moves time without running the timer
        spring->commit(Value::dict({{"n", n}}));
    }
    spring->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(spring->ringBuffer()->size(), 25);

    settle(*spring);  // the tick that came due meanwhile
    std::vector<std::string> expected;
    for (int n = 0; n < 20; ++n)
        expected.push_back(bufferedPath(n, start + 1 + n) + timeQuery());
    EXPECT_EQ(targets(), expected);
    EXPECT_EQ(spring->ringBuffer()->size(), 5);

    server_.clearRequests();
    tick(*spring);
    expected.clear();
    for (int n = 20; n < 25; ++n)
        expected.push_back(bufferedPath(n, start + 1 + n) + timeQuery());
    EXPECT_EQ(targets(), expected);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
}

// Any status but 200, even 204, stops the batch after its first request and leaves that head in
// place, so the next good tick sends all three.
TEST_F(SpringTest, AnAnswerOtherThan200StopsTheBatchAndKeepsTheHead) {
    const auto spring = makeSpring();
    spring->setOfflineMode(true);
    for (int n = 0; n < 3; ++n)
        spring->commit(Value::dict({{"n", n}}));
    const auto head = spring->ringBuffer()->peek();
    status_ = 204;
    tick(*spring);
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(spring->ringBuffer()->size(), 3);
    EXPECT_EQ(spring->ringBuffer()->peek(), head);

    status_ = 200;
    server_.clearRequests();
    tick(*spring);
    EXPECT_EQ(server_.requestCount(), 3u);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
}

// With tracking off the entry already buffered stays but nothing new is buffered (size 1), the
// live commit is not sent, and the tick empties the buffer without sending.
TEST_F(SpringTest, WithTrackingOffNothingIsSentAndBufferedEventsAreDropped) {
    const auto spring = makeSpring();
    spring->setOfflineMode(true);
    spring->commit(Value::dict({{"n", 1}}));
    spring->setTracking(false);
    spring->commit(Value::dict({{"n", 2}}));
    EXPECT_EQ(spring->ringBuffer()->size(), 1);
    spring->setOfflineMode(false);
    spring->commit(Value::dict({{"ac", "spring.STARTED"}}));
    tick(*spring);
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
}

// The first client buffers two events offline and goes away; after relaunch a new client, online,
// sends both from the file on its first tick, oldest first.
TEST_F(SpringTest, BufferedEventsSurviveARelaunchAndGoOutOnline) {
    {
        const auto spring = makeSpring();
        spring->setOfflineMode(true);
        spring->commit(Value::dict({{"n", 1}}));
        spring->commit(Value::dict({{"n", 2}}));
    }
    platform_->relaunch(infoOverrides());
    const std::int64_t created =
        static_cast<std::int64_t>(platform_->clock().now().secondsSince1970);
    const auto spring = makeSpring();  // online; the first tick sends the buffer
    EXPECT_EQ(targets(), (std::vector<std::string>{bufferedPath(1, created) + timeQuery(),
                                                   bufferedPath(2, created) + timeQuery()}));
}

// A file not in buffer format leaves the client with no ring buffer: the error is logged, an
// offline commit is dropped, the tick turns offline mode off, live events still go out and the
// file is untouched.
TEST_F(SpringTest, AnUnreadableBufferFileLeavesSpringWithoutABuffer) {
    const auto file = platform_->homePath() / "Library" / ".spring" / ".buffer.ser";
    ASSERT_TRUE(files::writeAtomically(file, "not a buffer").ok());
    const LogCapture log;
    const auto spring = makeSpring();
    EXPECT_EQ(spring->ringBuffer(), nullptr);
    EXPECT_TRUE(
        log.contains("spring (iOS 1.8.8) - korvik/ulvo - ERROR> could not instantiate "
                     "offlineMode - caused: InvalidBufferFileException"));
    spring->setOfflineMode(true);
    spring->commit(Value::dict({{"n", 1}}));  // dropped
    tick(*spring);
    EXPECT_FALSE(spring->offlineMode());
    spring->commit(Value::dict({{"ac", "spring.STARTED"}}));
    spring->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(targets(), std::vector<std::string>{livePath("spring.STARTED") + timeQuery()});
    EXPECT_EQ(files::read(file).value(), "not a buffer");
}

// The Date event has no transport form, so the tick logs an error and drops it from the buffer,
// yet still delivers the two events around it.
TEST_F(SpringTest, AnEventThatCannotBeWrittenOutIsDroppedAndTheRestDelivered) {
    const auto spring = makeSpring();
    spring->setOfflineMode(true);
    spring->commit(Value::dict({{"n", 1}}));
    spring->commit(Value::dict({{"when", Date{1.0}}}));  // no transport form
    spring->commit(Value::dict({{"n", 3}}));
    const LogCapture log;
    tick(*spring);
    EXPECT_EQ(server_.requestCount(), 2u);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
    EXPECT_TRUE(
        log.contains("ERROR generating event object - drop event - caused: "
                     "UnsupportedObjectException: unsupported object for transit: "));
}

// configure takes a dictionary keyed by measurement domain; the four flags add an, av, os and osv,
// placed in key order among the other fields. A list is refused as an event.
TEST_F(SpringTest, TheConfigurationRowAddsTheOptionalFields) {
    const auto spring = makeSpring();
    spring->configure(
        Value::dict({{spring->measurementDomain(), Value::dict({{"useAppVersion", true},
                                                                {"useSystemName", true},
                                                                {"useSystemVersion", true},
                                                                {"useAppName", true}})}}));
    const Value object = spring->generateEventObject(Value::dict({{"ac", "x"}}));
    EXPECT_EQ(Spring::sf(object), ",,;+,ac=x+an=Ulvo+app=korvik%2Fulvo+av=420+ifv=" +
                                      std::string(kHashedVendorIdentifier) +
                                      "+os=Linux+osv=6.1.0+v=iOS%201.8.8;;");
    EXPECT_THROW(spring->generateEventObject(Value::list({})), KMSException);
}

// The slow server holds each request until release is set, so a 0.2-second timeout must end the
// synchronous send with false and a logged error; releasing afterwards lets the held handler
// return before slow is destroyed.
TEST_F(SpringTest, ARequestThatTimesOutCountsAsFailed) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    test::TestServer slow;
    slow.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        response.status = 200;
    });
    slow.start();
    const auto spring = makeSpring();
    spring->setTimeout(0.2);
    const LogCapture log;
    EXPECT_FALSE(spring->sendRequestSynchron("http://wz.localhost:" + std::to_string(slow.port()) +
                                             "/j0=,;"));
    EXPECT_TRUE(log.contains("ERROR> error while sending request - caused: "));
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// With debug on, the plain vendor identifier is logged at once, then the buffer size after each
// offline commit and the HTTP status of each send.
TEST_F(SpringTest, DebugTracesGoToTheLog) {
    const auto spring = makeSpring();
    const LogCapture log;
    spring->setDebug(true);
    EXPECT_TRUE(log.contains(std::string("id_For_Vendor in Plain Text is ") + kVendorIdentifier));
    spring->setOfflineMode(true);
    spring->commit(Value::dict({{"n", 1}}));
    EXPECT_TRUE(log.contains("spring (iOS 1.8.8) - korvik/ulvo> buffer size=1"));
    tick(*spring);
    EXPECT_TRUE(log.contains("spring (iOS 1.8.8) - korvik/ulvo> http status code: 200 - no error"));
}

// Four threads commit 25 events each while five ticks send batches, with offlineSendCount raised
// to 1000 so one tick can take everything buffered. After a last tick, 100 requests with 100
// distinct paths show each event went out once, neither lost nor sent twice.
TEST_F(SpringTest, ConcurrentCommitsInOfflineModeAreEachDeliveredOnce) {
    const auto spring = makeSpring();
    spring->setOfflineMode(true);
    spring->setOfflineSendCount(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 25; ++n)
                spring->commit(Value::dict({{"n", t * 100 + n}}));
        });
    }
    // Batches run while the commits come in.
    for (int i = 0; i < 5; ++i)
        tick(*spring);
    for (auto& thread : threads)
        thread.join();
    tick(*spring);
    std::multiset<std::string> paths;
    // Each event has its own n, so every path is distinct unless an event is sent twice.
    for (const auto& request : server_.requests())
        paths.insert(request.path);
    EXPECT_EQ(paths.size(), 100u);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 100u);
    EXPECT_EQ(spring->ringBuffer()->size(), 0);
}

}  // namespace
}  // namespace ulvo
