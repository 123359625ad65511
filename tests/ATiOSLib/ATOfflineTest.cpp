// Sending, splitting and the offline store, against a loopback collector
// that is down or up.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATException.h"
#include "ATiOSLib/ATParams.h"
#include "ATiOSLib/ATTagOperation.h"
#include "XitiTestBed.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {
namespace {

using test::ReceivedHit;
using test::XitiTestBed;

// Sends one page hit through the tag shared for `platform`, the same tag that bed.tag() returns
// and whose offline mode the tests set.
void sendPage(Platform& platform, const std::string& page) {
    ATParams params(ATTag::sharedATTag(platform));
    params.setPage(page);
    params.xt_sendTag();
}

// Page names of the stored rows, in the order readAllHits returns them.
std::vector<std::string> storedPages(ATTag& tag) {
    std::vector<std::string> pages;
    for (const auto& row : tag.database().readAllHits()) {
        pages.push_back(ReceivedHit::parse(row.hitUrl).get("p"));
    }
    return pages;
}

std::vector<int> storedIds(ATTag& tag) {
    std::vector<int> ids;
    for (const auto& row : tag.database().readAllHits())
        ids.push_back(row.hitId);
    return ids;
}

// In the default mode 0, a hit the collector refuses is dropped and never replayed.
TEST(ATOffline, ModeZeroLosesAFailedHit) {
    XitiTestBed bed(/*collectorUp=*/false);
    sendPage(bed.platform(), "Lost");
    bed.waitForQueue();
    EXPECT_EQ(bed.tag()->getNbHitsOffline(), 0);
    bed.bringCollectorUp();
    sendPage(bed.platform(), "Sent");
    bed.waitForQueue();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("p"), "Sent");
}

// Mode 1 stores a failed hit once and replays it later, stamped with the time of its first
// attempt.
TEST(ATOffline, ModeOneStoresOnceAndReplaysWithTheFirstAttemptTime) {
    XitiTestBed bed(/*collectorUp=*/false);
    const auto tag = bed.tag();
    tag->setOfflineMode(1);
    sendPage(bed.platform(), "First");
    bed.waitForQueue();
    ASSERT_EQ(tag->getNbHitsOffline(), 1);
    const ATHit stored = tag->database().readAllHits().at(0);
    EXPECT_NE(stored.hitUrl.find("&cn=wifi"), std::string::npos);
    EXPECT_EQ(tag->getDateFromHit(1), Date{1'800'000'000});

    // Back up, a minute later, but no network: nothing is replayed yet.
    bed.bringCollectorUp();
    bed.testPlatform().clock().advance(60);
    // With no reachability flags the new hit still goes out, but the stored row is held back.
    bed.network().setFlags(0);
    sendPage(bed.platform(), "Second");
    bed.waitForQueue();
    EXPECT_EQ(tag->getNbHitsOffline(), 1);

    // Once the network is reachable, the stored row goes before the new hit, so the collector sees
    // Second, First, Third.
    bed.network().setFlags(reachability::kReachable);
    sendPage(bed.platform(), "Third");
    bed.waitForQueue();
    EXPECT_EQ(tag->getNbHitsOffline(), 0);
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].get("p"), "Second");
    EXPECT_EQ(hits[1].get("p"), "First");
    // The replayed hit is marked "offline" and keeps its first attempt time, while Third has its
    // own time, 60 seconds later.
    EXPECT_EQ(hits[1].get("cn"), "offline");
    EXPECT_EQ(hits[1].get("olt"), "1800000000.000000");
    EXPECT_EQ(hits[2].get("p"), "Third");
    EXPECT_EQ(hits[2].get("cn"), "wifi");
    EXPECT_EQ(hits[2].get("olt"), "1800000060.000000");
}

// Mode 2 stores every hit, even with the collector up, until sendNow.
TEST(ATOffline, ModeTwoStoresEverythingUntilSendNow) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    tag->setOfflineMode(2);
    for (const char* page : {"A", "B", "C"})
        sendPage(bed.platform(), page);
    bed.waitForQueue();
    tag->loadOfflineHits();  // nothing in mode 2
    bed.waitForQueue();
    EXPECT_TRUE(bed.hits().empty());
    EXPECT_EQ(storedPages(*tag), (std::vector<std::string>{"A", "B", "C"}));

    // A flush while the collector is down keeps every hit, numbered 1 to 3.
    bed.takeCollectorDown();
    tag->sendNow();
    bed.waitForQueue();
    EXPECT_EQ(storedPages(*tag), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(storedIds(*tag), (std::vector<int>{1, 2, 3}));

    bed.bringCollectorUp();
    bed.testPlatform().clock().advance(30);
    // The rows are sent in stored order, and each keeps olt 1800000000.000000 from when it was
    // stored, not the flush time.
    tag->sendNow();
    bed.waitForQueue();
    EXPECT_EQ(tag->getNbHitsOffline(), 0);
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 3u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].get("p"), std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(hits[i].get("cn"), "offline");
        EXPECT_EQ(hits[i].get("olt"), "1800000000.000000");
    }
}

// deleteHitsOffline(n) removes the n oldest rows and renumbers the rest from 1; a count above the
// number of rows stored empties the store, which then reports 0 as its smallest id.
TEST(ATOffline, DeleteHitsOfflineRenumbersTheRest) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    tag->setOfflineMode(2);
    for (const char* page : {"1", "2", "3", "4", "5"})
        sendPage(bed.platform(), page);
    bed.waitForQueue();
    // Of five rows, "3", "4" and "5" remain, now as ids 1 to 3.
    tag->deleteHitsOffline(2);
    EXPECT_EQ(storedIds(*tag), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(storedPages(*tag), (std::vector<std::string>{"3", "4", "5"}));
    tag->deleteHitsOffline(1);
    EXPECT_EQ(storedPages(*tag), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(tag->database().getMinId(), 1);
    EXPECT_FALSE(tag->getDateFromHit(3).has_value());
    tag->deleteHitsOffline(7);
    EXPECT_EQ(tag->getNbHitsOffline(), 0);
    EXPECT_EQ(tag->database().getMinId(), 0);
}

// A hit of at most 1600 characters, olt included, goes whole; one more character splits it into
// numbered pieces.
TEST(ATOffline, SplitsAboveSixteenHundredCharactersWithTheFirstAttemptTime) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    const std::string head =
        "http://127.0.0.1:" + std::to_string(bed.port()) + "/hit.xitif?s=123456";
    // Makes a hit of workingLength characters once olt is added. With a five-digit port the head
    // is 17 + 5 + 19 = 41, fixed is 41 + 8 + 22 = 71, and 1600 leaves 1529 value characters: 764
    // 'a' and 765 'b'.
    const auto hitOfLength = [&](std::size_t workingLength) {
        // The operation appends "&olt=1800000000.000000" (22 characters).
        const std::size_t fixed = head.size() + std::string("&x1=&x2=").size() + 22;
        const std::size_t values = workingLength - fixed;
        return head + "&x1=" + std::string(values / 2, 'a') +
               "&x2=" + std::string(values - values / 2, 'b');
    };
    // main() runs on this thread, so the hit has arrived without waiting for the queue.
    ATTagOperation(*tag, hitOfLength(1600)).main();
    auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].target.size() + std::string("http://127.0.0.1:").size() +
                  std::to_string(bed.port()).size(),
              1600u);
    bed.clearHits();

    tag->addOperation(std::make_shared<ATTagOperation>(*tag, hitOfLength(1601)));
    bed.waitForQueue();
    hits = bed.hits();
    ASSERT_EQ(hits.size(), 2u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Each piece starts with the head, then mh "1-2-" or "2-2-" for piece one or two of two.
        EXPECT_EQ(
            hits[i].target.rfind("/hit.xitif?s=123456&mh=" + std::to_string(i + 1) + "-2-", 0), 0u);
        EXPECT_EQ(hits[i].get("olt"), "1800000000.000000");
        EXPECT_LE(hits[i].target.size(), 1600u);
    }
    // After those four characters the two mh values match, which ties the pieces to one hit.
    EXPECT_EQ(hits[0].get("mh").substr(4), hits[1].get("mh").substr(4));
}

// The 300-digit site number puts each 1400-character value over 1600 together with the head, yet
// no piece is split again: x1 and x2 go whole in two hits.
TEST(ATOffline, APieceStillTooLongForItsHeadIsSentAsItIs) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    // A head so long that no piece fits beside it: splitting again would
    // never end.
    const std::string head =
        "http://127.0.0.1:" + std::to_string(bed.port()) + "/hit.xitif?s=" + std::string(300, '9');
    tag->addOperation(std::make_shared<ATTagOperation>(
        *tag, head + "&x1=" + std::string(1400, 'a') + "&x2=" + std::string(1400, 'b')));
    bed.waitForQueue();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].get("x1").size(), 1400u);
    EXPECT_EQ(hits[1].get("x2").size(), 1400u);
}

// A file that is not a database is logged, renamed with a .corrupt- suffix and replaced by a fresh
// store.
TEST(ATOffline, ADamagedDatabaseIsMovedAsideAndAFreshOneMade) {
    XitiTestBed bed;
    const auto file = bed.platform().home().applicationSupport() / "ATInternet.sqlite";
    ASSERT_TRUE(files::writeAtomically(file, std::string(4096, '\x7f')).ok());
    LogCapture log;
    const auto tag = bed.tag();
    tag->setOfflineMode(2);
    sendPage(bed.platform(), "Kept");
    bed.waitForQueue();
    EXPECT_EQ(storedPages(*tag), (std::vector<std::string>{"Kept"}));
    EXPECT_TRUE(log.contains("is not a sound database"));
    int moved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        moved += entry.path().filename().string().starts_with("ATInternet.sqlite.corrupt-");
    }
    EXPECT_EQ(moved, 1);
}

// A storage error in a queued delivery is only logged and the queue goes on; on a direct call the
// error is thrown.
TEST(ATOffline, StorageErrorsAreLoggedOnTheQueueAndRaisedAtTheApi) {
    XitiTestBed bed(/*collectorUp=*/false);
    const auto tag = bed.tag();
    tag->setOfflineMode(1);
    EXPECT_EQ(tag->getNbHitsOffline(), 0);  // opens the store
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(tag->database().file().c_str(), &db), SQLITE_OK);
        // Dropping the table from outside makes the tag's later statements on Hits fail.
        ASSERT_EQ(sqlite3_exec(db, "drop table Hits", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    LogCapture log;
    sendPage(bed.platform(), "Unstorable");
    bed.waitForQueue();
    EXPECT_TRUE(log.contains("Error while creating add statement. 'no such table: Hits'"));

    // The queue goes on.
    bed.bringCollectorUp();
    sendPage(bed.platform(), "After");
    bed.waitForQueue();
    ASSERT_EQ(bed.hits().size(), 1u);

    // deleteHitsOffline throws the error to its caller as an ATException that names the statement.
    try {
        tag->deleteHitsOffline(0);
        FAIL() << "no error raised";
    } catch (const ATException& e) {
        EXPECT_EQ(e.reason(), "Error while creating delete statement. 'no such table: Hits'");
    }
}

// Row 1's olt gives 1800000000.5. Row 2 has no olt, row 3's olt is a NUL followed by text that is
// no number, and id 4 has no row, so none of these three has a date.
TEST(ATDbHelper, DatesOfStoredHits) {
    test::TemporaryDirectory folder;
    ATDbHelper store(folder.path() / "ATInternet.sqlite");
    store.saveOfflineHit("http://h/hit.xitif?s=1&olt=1800000000.500000&na=1");
    store.saveOfflineHit("http://h/hit.xitif?s=1&x=2");
    store.saveOfflineHit(std::string("&olt=\0garbage", 13));
    EXPECT_EQ(store.getDateFromHit(1), Date{1'800'000'000.5});
    EXPECT_FALSE(store.getDateFromHit(2).has_value());
    EXPECT_FALSE(store.getDateFromHit(3).has_value());
    EXPECT_FALSE(store.getDateFromHit(4).has_value());
    EXPECT_EQ(store.readAllHits().at(2).hitUrl.size(), 13u);
}

}  // namespace
}  // namespace ulvo

namespace ulvo {
namespace {

// A collector that takes each hit and holds it until it goes.
class StallingCollector {
  public:
    // Each request holds its server thread until release_ is set, for at most 30 seconds, then
    // answers.
    explicit StallingCollector(int port) {
        server_.server().Get("/hit.xitif", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return release_; });
            r.set_content("GIF89a", "image/gif");
        });
        server_.start(port);
    }
    // Frees every held request, so stopping the server does not wait out the 30 seconds.
    ~StallingCollector() {
        {
            const std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    std::size_t received() const { return server_.requestCount(); }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    // Declared last so it is destroyed first, while the mutex and condition variable its handler
    // uses still exist.
    test::TestServer server_;
};

// The run ends while the collector holds a hit and more wait behind it:
// each ends as a failed delivery does in its mode (mode 0 keeps nothing,
// mode 1 stores it, a replayed row stays), and none waits for its time-out.
TEST(ATOffline, HitsLeftAtShutdownEndAsFailedDeliveries) {
    struct Case {
        int mode;
        std::vector<std::string> stored;
    };
    const std::vector<std::string> pages = {"A", "B", "C"};
    for (const Case& c : {Case{0, {}}, Case{1, pages}, Case{2, pages}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        XitiTestBed bed(/*collectorUp=*/false);
        const StallingCollector collector(bed.port());
        {
            const auto tag = bed.tag();
            tag->setOfflineMode(c.mode);
            for (const auto& page : pages)
                sendPage(bed.platform(), page);
            // In mode 2 the sends only fill the store; sendNow starts the replay that meets the
            // stalled collector.
            if (c.mode == 2) {
                bed.waitForQueue();  // stored, not sent
                tag->sendNow();
            }
        }
        // One hit is at the collector, the others wait behind it.
        for (int i = 0; i < 1000 && collector.received() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(collector.received(), 1u);
        // Ends the held hit and the queued ones as failed deliveries, without waiting for the
        // collector.
        bed.platform().shutDown();
        EXPECT_EQ(storedPages(*bed.tag()), c.stored);
    }
}

}  // namespace
}  // namespace ulvo
