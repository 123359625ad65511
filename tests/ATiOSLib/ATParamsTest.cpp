/*
 * Checks ATParams: the keys and value formats each setter writes, and the product and advert
 * parameters. Through hits at the test bed's collector, it also checks the rich-media refresh
 * timer, the wait for a NuggAd prediction and the once-per-visit TV-tracking request. Each test
 * builds its own ATParams on a shared tag, and the tests that use the collector wait for the tag's
 * queue before reading hits.
 */
#include "ATiOSLib/ATParams.h"

#include <gtest/gtest.h>

#include <functional>

#include "ATiOSLib/ATTVTracking.h"
#include "XitiTestBed.h"
#include "base/Json.h"
#include "base/PercentEscape.h"

namespace ulvo {
namespace {

using test::XitiTestBed;

TEST(ATParamsSetters, WriteTheirParameters) {
    test::TestPlatform platform;
    // Each case runs on a fresh ATParams and compares the whole dictionary, so an extra key fails
    // too. Values outside a setter's known set either write an empty string, as setClic(7) does,
    // or write nothing, as setMediaType(4) and setMediaAction(13) do. setLocation rounds to five
    // decimals, so 59.9138688 becomes "59.91387".
    const struct {
        std::function<void(ATParams&)> set;
        Value expected;
    } cases[] = {
        {[](ATParams& p) { p.setLocation(59.9138688, 10.75224541); },
         Value::dict({{"gy", "59.91387"}, {"gx", "10.75225"}})},
        {[](ATParams& p) { p.setPageId("id", "chap", "20270101"); },
         Value::dict({{"pid", "id"}, {"pchap", "chap"}, {"pidt", "20270101"}})},
        {[](ATParams& p) { p.setCustomCritera("7", "v"); }, Value::dict({{"x7", "v"}})},
        {[](ATParams& p) { p.setCustomForm("2", "v"); }, Value::dict({{"f2", "v"}})},
        {[](ATParams& p) { p.setSearchEngineKeywords("snø", "12"); },
         Value::dict({{"mc", "snø"}, {"np", "12"}})},
        {[](ATParams& p) { p.setClic(3); }, Value::dict({{"clic", "A"}})},
        {[](ATParams& p) { p.setClic(7); }, Value::dict({{"clic", ""}})},
        {[](ATParams& p) { p.setMediaType(2); }, Value::dict({{"type", "animation"}})},
        {[](ATParams& p) { p.setMediaType(4); }, Value::dict({})},
        {[](ATParams& p) { p.setMediaAction(12); }, Value::dict({{"a", "refresh"}})},
        {[](ATParams& p) { p.setMediaAction(13); }, Value::dict({})},
        {[](ATParams& p) {
             p.setMediaQuality(3);
             p.setMediaStream(4);
             p.setMediaExtension(8);
         },
         Value::dict({{"m3", "3"}, {"m4", "4"}, {"m8", "8"}})},
        {[](ATParams& p) {
             // Source 1 is written as m5 "EXT", while stream type 5 leaves m6 empty.
             p.setMediaSource(1);
             p.setMediaStreamType(5);
         },
         Value::dict({{"m5", "EXT"}, {"m6", ""}})},
        {[](ATParams& p) {
             p.setMediaSize("10");
             p.setMediaDuration("60");
         },
         Value::dict({{"m7", "10"}, {"m1", "60"}})},
        {[](ATParams& p) {
             p.setCartId("c");
             p.setOrderId("o");
             // Only the order price turns its decimal comma into a point, "12,50" to "12.50"; both
             // tax variants keep the text as given.
             p.setOrderPrice("12,50");
             p.setOrderPriceWithoutTaxes("10,00");
             p.setOrderPriceWithTaxes("12,50");
         },
         Value::dict({{"idcart", "c"},
                      {"cmd", "o"},
                      {"roimt", "12.50"},
                      {"mtht", "10,00"},
                      {"mtttc", "12,50"}})},
        {[](ATParams& p) {
             p.setShippingCostWithoutTaxe("4", "5");
             p.setTaxes("1");
             p.setPaymentMethod("card");
             // The delivery mode is written in brackets, "[post]".
             p.setDelivery("post");
             p.setStatus("3");
             // true is written as "1".
             p.setNewCustomer(true);
             p.setPromotionCode("PROMO");
         },
         Value::dict({{"fpht", "4"},
                      {"fp", "5"},
                      {"tax", "1"},
                      {"mp", "card"},
                      {"dl", "[post]"},
                      {"st", "3"},
                      {"newcus", "1"},
                      {"pcd", "PROMO"}})},
        {[](ATParams& p) {
             // The discount with taxes writes dsc then dscht; the product discount's keys carry
             // its product number, so 9 gives dsc9, dscht9 and pcode9.
             p.setDiscountWithTaxes("2", "1");
             p.setDiscountForProduct("9", "3", "2", "C");
             p.setCustomOrderCritera("1", "v");
         },
         Value::dict({{"dsc", "2"},
                      {"dscht", "1"},
                      {"dsc9", "3"},
                      {"dscht9", "2"},
                      {"pcode9", "C"},
                      {"o1", "v"}})},
        {[](ATParams& p) {
             // An identified visitor's id goes under "an"; the next case shows "at" when the
             // visitor is not identified.
             p.setVisitorIdentified(true, "42", "gold");
             p.setCustomTree("tree");
             p.setLevel2("3");
         },
         Value::dict({{"an", "42"}, {"ac", "gold"}, {"ptype", "tree"}, {"s2", "3"}})},
        {[](ATParams& p) { p.setVisitorIdentified(false, "42", "gold"); },
         Value::dict({{"at", "42"}, {"ac", "gold"}})},
        {[](ATParams& p) { p.xt_click("2", "Menu::Open", 3); },
         Value::dict({{"clic", "A"}, {"s2", "2"}, {"p", "Menu::Open"}})},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ATParams params(ATTag::sharedATTag(platform.platform()));
        cases[i].set(params);
        // Value(params.params()) compares the dictionary as a whole against the expected one.
        EXPECT_EQ(Value(params.params()), cases[i].expected) << "case " << i;
    }
}

TEST(ATParamsCommerce, ProductsAndAdverts) {
    test::TestPlatform platform;
    ATParams params(ATTag::sharedATTag(platform.platform()));
    // Products are numbered from 1 in the order added. In the first one, "99,50" becomes mtht1
    // "99.50", and the sixth and seventh arguments land under dscht1 and dsc1.
    params.xt_addProduct("Paraply", "2", "99,50", "124,38", "24,88", "1", "2", "RABATT");
    params.xt_addProduct("Lue", "1", "10", "12", "2", "", "", "");
    // Both adverts end up comma-separated in one ati value; the third call, with all fields empty,
    // adds no part to it.
    params.xt_ad(true, false, "kamp", "kreasjon", "v", "format", "topp", "venstre", "annonsor", "");
    params.xt_ad_noat(true, true, "intern", "", "", "banner", "", "", "", "42");
    params.xt_ad_sub(false, false, "", "", "", "", "", "", "", "");
    const Dictionary written = params.params();
    EXPECT_EQ(params.countProducts(), 2);
    const std::pair<const char*, const char*> expected[] = {
        {"pdt1", "Paraply"},
        {"qte1", "2"},
        {"mtht1", "99.50"},
        {"mt1", "124.38"},
        {"tax1", "24.88"},
        {"dsc1", "2"},
        {"dscht1", "1"},
        {"pcode1", "RABATT"},
        {"pdt2", "Lue"},
        {"p", ""},
        {"type", "at"},
        {"ati", "PUB-kamp-kreasjon-v-format-topp-venstre-annonsor,INT-intern-banner||42"},
        {"atc", "PUB"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(written.at(key), Value(value)) << key;
    }
}

TEST(ATParamsRichMedia, PlayRefreshesUntilPaused) {
    XitiTestBed bed;
    ATParams params(bed.tag());
    const auto rm = [&](int action) {
        params.xt_rm(1, "4", "player", "Værmelding", action, "3", "120", 1, 2, 0, true, "5", 1);
    };
    rm(0);
    EXPECT_FLOAT_EQ(params.rfshTime(), 5);  // raised to the minimum
    EXPECT_TRUE(params.isRefreshing());
    // Asked for a 3-second refresh, the timer uses 5. At 4.9 seconds nothing fires, at 5.1 the
    // first refresh goes and at 10.1 the second; pause stops the timer, so 20 more seconds add
    // nothing.
    bed.testPlatform().mainQueue().advance(4.9);
    bed.testPlatform().mainQueue().advance(0.2);
    bed.testPlatform().mainQueue().advance(5);
    rm(1);
    EXPECT_FALSE(params.isRefreshing());
    bed.testPlatform().mainQueue().advance(20);
    bed.waitForQueue();

    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 4u);
    const char* actions[] = {"play", "refresh", "refresh", "pause"};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].get("a"), actions[i]);
        EXPECT_EQ(hits[i].get("type"), "video");
        // The page name is percent-encoded as UTF-8, æ as %C3%A6, while rfsh keeps the "3" given.
        EXPECT_EQ(hits[i].get("p"), "V%C3%A6rmelding");
        EXPECT_EQ(hits[i].get("plyr"), "player");
        EXPECT_EQ(hits[i].get("m6"), "live");
        EXPECT_EQ(hits[i].get("m5"), "INT");
        EXPECT_EQ(hits[i].get("rfsh"), "3");
    }
}

// Records each prediction request: "plain" for retrievePrediction, "content/style" for the
// referrer variant.
class RecordingPredictor final : public ATNuggAdPredictor {
  public:
    void retrievePrediction() override { asked.push_back("plain"); }
    void retrievePredictionWithReferrerContent(int content, int style) override {
        asked.push_back(std::to_string(content) + "/" + std::to_string(style));
    }
    std::vector<std::string> asked;
};

// Without a shared predictor the hit is sent at once; with one, the hit waits until a notify
// brings the prediction.
TEST(ATParamsNuggAd, WaitsForThePredictionWhenTheComponentExists) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    {
        // Without the component the hit goes at once.
        ATParams params(bed.tag());
        params.setPage("Direkte");
        params.askNuggAdWithReferrerContent(1, 2);
        params.xt_sendTag();
        EXPECT_FALSE(params.nuggAdRequestPending());
    }
    const auto predictor = std::make_shared<RecordingPredictor>();
    tag->setNuggAdSharedInstance(predictor);
    {
        ATParams params(bed.tag());
        params.setPage("Prediksjon");
        params.put("stc", R"({"eksisterende":1})");
        params.askNuggAdWithReferrerContent(1, 2);
        params.xt_sendTag();
        bed.waitForQueue();
        EXPECT_EQ(bed.hits().size(), 1u);  // this one waits
        // The prediction's dictionary is added under "nuggad" to the existing stc JSON, which
        // releases the hit; the collector sees {"eksisterende":1,"nuggad":{"segment":"sol"}}
        // percent-encoded.
        tag->notify(0, Value::dict({{"segment", "sol"}}), predictor.get());
        tag->notify(1, {}, predictor.get());  // nothing is pending any more
    }
    {
        ATParams params(bed.tag());
        params.setPage("ForsteGang");
        // Content 0 asks retrievePrediction without a referrer, so the predictor records "plain".
        params.askNuggAdWithReferrerContent(0, 0);
        params.xt_sendTag();
        // A notify with no prediction still releases the waiting hit, which goes without stc.
        tag->notify(2, {}, predictor.get());
    }
    bed.waitForQueue();
    EXPECT_EQ(predictor->asked, (std::vector<std::string>{"1/2", "plain"}));
    EXPECT_TRUE(tag->nuggAdRequestFirstCall());
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].get("p"), "Direkte");
    EXPECT_EQ(hits[1].get("p"), "Prediksjon");
    EXPECT_EQ(hits[1].get("stc"),
              "%7B%22eksisterende%22:1,%22nuggad%22:%7B%22segment%22:%22sol%22%7D%7D");
    EXPECT_EQ(hits[2].get("p"), "ForsteGang");
    EXPECT_FALSE(hits[2].has("stc"));
}

TEST(ATParamsTVTracking, AsksThePartnerOncePerVisit) {
    // Before the test bed: it goes after the bed's client has let go of it.
    test::TestServer partner;
    partner.server().Get("/spot", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"spot":"TV2-2030","priority":2})", "application/json");
    });
    partner.start();
    XitiTestBed bed;
    const auto send = [&](const std::string& page) {
        ATParams params(bed.tag());
        params.setPage(page);
        params.askTVTrackingWithUrl(partner.url("/spot"), "30");
        params.xt_sendTag();
        // Waits for the partner's answer before the queue, so the hit carries the answer in stc.
        bed.testPlatform().http().waitForAll();
        bed.waitForQueue();
    };
    send("Visit1");
    // The partner is asked only when a visit starts: 10 minutes later the visit goes on, and 31
    // minutes later a new one asks again.
    bed.testPlatform().clock().advance(10 * 60);
    send("SameVisit");
    bed.testPlatform().clock().advance(31 * 60);
    send("Visit2");

    EXPECT_EQ(partner.requestCount(), 2u);
    const auto hits = bed.hits();
    ASSERT_EQ(hits.size(), 3u);
    for (const auto& hit : hits) {
        // stc arrives as percent-encoded JSON, and each hit carries the partner's spot under
        // tvtracking.
        const auto stc = json::decode(*percentUnescape(hit.get("stc")));
        ASSERT_TRUE(stc.hasValue()) << hit.get("stc");
        const Value tracking = stc.value()["tvtracking"];
        EXPECT_EQ(tracking["direct"]["spot"], Value("TV2-2030"));
        EXPECT_EQ(tracking["direct"]["lifetime"], Value("30"));
        // The partner's numeric priority 2 is stored as the string "2".
        EXPECT_EQ(tracking["remanent"]["priority"], Value("2"));
    }
    EXPECT_EQ(bed.tag()->TVTVisitOver(), 1);
}

}  // namespace
}  // namespace ulvo
