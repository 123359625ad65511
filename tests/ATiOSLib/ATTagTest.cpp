/*
 * Drives the shared ATTag against the test bed's loopback collector and checks the hits it
 * receives: visit counters across a relaunch over the same home, fixed parameters, key order and
 * escaping, the hashed identifier and do-not-track, errors for missing bundle keys, the tag's
 * lifetime and debug output. Most tests build hits with ATParams and wait for the tag's operation
 * queue. They then read what the collector got through ReceivedHit, whose values are still
 * escaped.
 */
#include "ATiOSLib/ATTag.h"

#include <gtest/gtest.h>

#include <regex>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATException.h"
#include "ATiOSLib/ATParams.h"
#include "ATiOSLib/ATTools.h"
#include "XitiTestBed.h"
#include "platform/Log.h"

namespace ulvo {
namespace {

using test::ReceivedHit;
using test::XitiTestBed;

// 2027-01-01 12:00 UTC: a Friday, in the last week of 2026 by week-based
// reckoning.
constexpr double kNewYear2027 = 1'798'804'800;

// Fetches the platform's shared tag on each call, so after a relaunch it reaches the new process's
// tag.
void sendPage(Platform& platform, const std::string& page) {
    ATParams params(ATTag::sharedATTag(platform));
    params.setPage(page);
    params.xt_sendTag();
}

TEST(ATTagVisit, SegmentsAcrossTwoProcessesOverTheSameHome) {
    XitiTestBed bed;
    bed.testPlatform().clock().set(Date{kNewYear2027});
    // Writing "1" makes the first launch report a crash; afterwards the file reads "0".
    ATTag::writeToCrashFile("1", bed.platform().home());  // the process before crashed
    for (int i = 0; i < 3; ++i)
        sendPage(bed.platform(), "Home");
    bed.waitForQueue();

    // The same home is reopened 1.5 days later, so the launch count moves to 2 and dslu reads 1.
    bed.relaunch(1.5 * 86400);
    for (int i = 0; i < 3; ++i)
        sendPage(bed.platform(), "Home");
    bed.waitForQueue();

    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 6u);
    struct Expected {
        const char* lch;
        const char* dslu;
        const char* lc;
        const char* crash;
    };
    // One row per hit. lc appears on the first two hits of each launch, crash only on the very
    // first hit, and lch is 1 only on the first two hits of the first launch. dslu appears only on
    // the second launch's first two hits.
    const Expected expected[] = {
        {"1", "<absent>", "1", "1"},
        {"1", "<absent>", "1", "<absent>"},
        {"0", "<absent>", "<absent>", "<absent>"},
        {"0", "1", "2", "<absent>"},
        {"0", "1", "2", "<absent>"},
        {"0", "<absent>", "<absent>", "<absent>"},
    };
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Names the hit's target in any failure, so it is clear which of the six failed.
        SCOPED_TRACE(hits[i].target);
        EXPECT_EQ(hits[i].get("lch"), expected[i].lch);
        EXPECT_EQ(hits[i].get("dslu"), expected[i].dslu);
        EXPECT_EQ(hits[i].get("lc"), expected[i].lc);
        EXPECT_EQ(hits[i].get("crash"), expected[i].crash);
        // The calendar year of the first launch, on every hit.
        EXPECT_EQ(hits[i].get("fld"), "20270101");
        EXPECT_EQ(hits[i].get("p"), "Home");
    }
    EXPECT_EQ(ATTag::crashFileContent(bed.platform().home()), "0");
    EXPECT_FALSE(bed.tag()->isFirstLaunch());
}

TEST(ATTagHit, CarriesSiteVersionTimesIdentifierAndDeviceParameters) {
    XitiTestBed bed;
    sendPage(bed.platform(), "Start");
    bed.waitForQueue();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 1u);
    const ReceivedHit& hit = hits[0];
    // The hit must begin with site, version, lch and fld, in that order.
    EXPECT_EQ(hit.target.rfind("/hit.xitif?s=123456&vtag=1.8.001&lch=1&fld=", 0), 0u) << hit.target;
    EXPECT_TRUE(std::regex_match(hit.get("hl"), std::regex("\\d\\dx\\d\\dx\\d\\d")));
    EXPECT_TRUE(std::regex_match(hit.get("idclient"), std::regex("[0-9A-F]{32}")));
    EXPECT_EQ(hit.get("idclient"), bed.platform().defaults().stringForKey("ATIdclient"));
    // The test clock's time, 1800000000 seconds, formatted with six decimals.
    EXPECT_EQ(hit.get("olt"), "1800000000.000000");
    // na is that same time less 978307200 seconds, formatted the same way.
    EXPECT_EQ(hit.get("na"), ATTools::formatSeconds(1'800'000'000 - 978'307'200));
    // The fixed device's values, lowercased: the locale, the machine name bracketed after the
    // maker, and the system name with its spaces removed.
    EXPECT_EQ(hit.get("lng"), "nb_no");
    EXPECT_EQ(hit.get("mfmd"), "%5Bapple%5D-%5Barm64%5D");
    EXPECT_EQ(hit.get("os"), "%5Bulvoos%5D-%5B12.1%5D");
    // The fixed monitor's kReachable maps to WiFi, sent as "wifi".
    EXPECT_EQ(hit.get("cn"), "wifi");
    EXPECT_EQ(hit.get("apvr"), "%5B4.2.0%5D");
    EXPECT_EQ(hit.get("apid"), "no.ulvo.weather");
    // Screen size in pixels: 375x667 points at scale 2 gives 750x1334.
    EXPECT_EQ(hit.get("r"), "750x1334");
}

// The page's parameters go in key order, the time of day ("hl") among them
// where its key sorts, in place of one the caller gave.
TEST(ATTagHit, PutsParametersInKeyOrderWithTheTimeOfDay) {
    XitiTestBed bed;
    const Dictionary parameters{
        {"a", Value("1")}, {"hl", Value("caller")}, {"hm", Value("")}, {"z", Value("2")}};
    const std::string hit = bed.tag()->hitForPage("Start", &parameters);
    const std::size_t page = hit.find("&p=Start&a=1&hl=");
    ASSERT_NE(page, std::string::npos) << hit;
    EXPECT_EQ(hit.find("caller"), std::string::npos);
    EXPECT_EQ(hit.find("&hm="), std::string::npos);
    // The offset is 24: 16 characters for "&p=Start&a=1&hl=" plus 8 for the time value. So z
    // follows hl directly, with hm left out.
    EXPECT_EQ(hit.find("&z=2&idclient="), page + 24) << hit;
    // With only "i", which sorts after "hl", the time comes first; with only "b", it comes after.
    const Dictionary late{{"i", Value("1")}};
    const std::string lastHl = bed.tag()->hitForPage("", &late);
    EXPECT_NE(lastHl.find("&hl="), std::string::npos);
    EXPECT_LT(lastHl.find("&hl="), lastHl.find("&i=1")) << lastHl;
    const Dictionary early{{"b", Value("1")}};
    const std::string firstHl = bed.tag()->hitForPage("", &early);
    EXPECT_LT(firstHl.find("&b=1"), firstHl.find("&hl=")) << firstHl;
}

TEST(ATTagHit, EscapesValuesAndLeavesEmptyOnesOut) {
    XitiTestBed bed;
    ATParams params(bed.tag());
    params.put("x1", "a&b c");
    params.put("x2", "tag#1 100%");
    params.setClic(7);
    // The comma in the price becomes a point: "12,50" is sent as "12.50".
    params.setOrderPrice("12,50");
    // Non-ASCII text is sent as percent-encoded UTF-8 bytes, while the slash is kept.
    params.setPage("Vær/Oslo");
    params.xt_sendTag();
    bed.waitForQueue();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].get("x1"), "a%26b%20c");
    // "#" would cut the rest of the hit off as a fragment.
    EXPECT_EQ(hits[0].get("x2"), "tag%231%20100%25");
    EXPECT_FALSE(hits[0].has("clic"));
    EXPECT_EQ(hits[0].get("roimt"), "12.50");
    EXPECT_EQ(hits[0].get("p"), "V%C3%A6r/Oslo");
    EXPECT_TRUE(hits[0].has("na"));  // nothing after the values was lost
}

TEST(ATTagHit, HashedIdentifierAndOptOut) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    // The stored identifier, read before hashing is turned on, for comparison later.
    const std::string stored = *bed.platform().defaults().stringForKey("ATIdclient");
    ATTag::setHashUserId(true, bed.platform());
    {
        ATParams params(bed.tag());
        params.put("idclient", "abc");
        params.xt_sendTag();
    }
    tag->setDoNotTrack(true);
    {
        ATParams params(bed.tag());
        params.put("idclient", "opt-out");
        params.xt_sendTag();
    }
    bed.waitForQueue();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 2u);
    // Collects every idclient value of a hit, since the multimap can hold the key more than once.
    const auto values = [](const ReceivedHit& hit) {
        std::vector<std::string> out;
        const auto range = hit.parameters.equal_range("idclient");
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second);
        return out;
    };
    // With hashing on, both the given and the stored identifier are sent as SHA-256 of "AT" plus
    // the value.
    EXPECT_EQ(values(hits[0]), (std::vector<std::string>{ATTools::sha256Value("ATabc"),
                                                         ATTools::sha256Value("AT" + stored)}));
    // Under do-not-track, both idclient values are "opt-out", neither hashed.
    EXPECT_EQ(values(hits[1]), (std::vector<std::string>{"opt-out", "opt-out"}));
    // The stored identifier stays unhashed.
    EXPECT_EQ(bed.platform().defaults().stringForKey("ATIdclient"), stored);
}

TEST(ATTagCreation, MissingBundleKeysRaiseTheAssembledMessage) {
    // A bundle whose site id is null; creating the tag then throws, with a reason naming the
    // missing row.
    test::TestPlatform noSite(Value::dict({{"ATTagInfoSiteId", Value::null()}}));
    try {
        ATTag::sharedATTag(noSite.platform());
        FAIL() << "no error raised";
    } catch (const ATException& e) {
        EXPECT_EQ(e.name(), kNSInternalInconsistencyException);
        EXPECT_EQ(e.reason(),
                  "\n Site Id nil ! please set a row ATTagInfoSiteId in your "
                  "info.plist/n**************************************");
    }
    // With two rows missing, the sub domain message comes first and the site id message follows.
    test::TestPlatform neither(
        Value::dict({{"ATTagInfoSiteId", Value::null()}, {"ATTagInfoSubDomain", Value::null()}}));
    try {
        ATTag::sharedATTag(neither.platform());
        FAIL() << "no error raised";
    } catch (const ATException& e) {
        EXPECT_EQ(e.reason().rfind("**************************************\nSub Domain nil ! "
                                   "please set a row ATTagInfoSubDomain in your info.plist\n Site",
                                   0),
                  0u);
    }
}

// The tag keeps the services it uses, none of which keeps the tag: letting
// go of the platform's shared instances lets go of it, and a tag made for
// its own store (as ulvoctl makes one) sends through ATParams like the
// shared one.
TEST(ATTagServices, TheSharedTagGoesWithTheSharedInstancesAndAnOwnTagSends) {
    XitiTestBed bed;
    std::weak_ptr<ATTag> shared = bed.tag();
    sendPage(bed.platform(), "Shared");
    bed.waitForQueue();
    // The weak pointer expiring proves that nothing else kept the tag.
    bed.platform().releaseSharedInstances();
    EXPECT_TRUE(shared.expired());

    // A tag built from services, with its own database file and class settings rather than the
    // shared ones.
    const auto own =
        ATTag::fromBundle(ATServices::of(bed.platform()),
                          std::make_shared<ATDbHelper>(bed.platform().home().root() / "own.sqlite"),
                          std::make_shared<ATTagClassSettings>());
    {
        ATParams params(own);
        params.setPage("Own");
        params.xt_sendTag();
    }
    // Waits on this tag's own queue, not the shared tag's.
    own->operationQueue().waitUntilAllOperationsAreFinished();
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].get("p"), "Shared");
    EXPECT_EQ(hits[1].get("p"), "Own");
}

TEST(ATTagDebug, TranscriptAndLogLines) {
    XitiTestBed bed;
    LogCapture log;
    bed.tag()->setDebug(true);
    sendPage(bed.platform(), "Debug");
    bed.waitForQueue();
    // Exactly one log line for the one hit sent with debug on.
    EXPECT_EQ(log.count("Xiti tag: http://127.0.0.1:"), 1u);
    const std::string output = bed.tag()->output();
    EXPECT_EQ(output.rfind("Xiti tag: http://127.0.0.1:", 0), 0u);
    // The transcript ends with " ok" and two CRLFs.
    EXPECT_EQ(output.substr(output.size() - 7), " ok\r\n\r\n");
}

}  // namespace
}  // namespace ulvo
