/*
 * Tests how WZGlimr drives an audience SDK: it configures the SDK from the bundle and settings,
 * starts beacon collection, fetches audiences, stores the tags it gets through WZAdTagAdapter, and
 * reports them as one tracking event. FakeAudienceSdk records the configuration and token it is
 * given and answers each fetch by posting a preset value to the platform's main queue, so a fetch
 * has no effect until the test runs that queue. The usual order is make(), set sdk->answer,
 * fetchAudiences(), then runUntilIdle(). The file also covers the window.adtags script, its string
 * escaping, and when a web view gets that script.
 */
#include "tracking/WZGlimr.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/headless/HeadlessWebView.h"
#include "support/TestPlatform.h"
#include "tracking/NullAudienceSdk.h"
#include "tracking/WZAdTagAdapter.h"
#include "tracking/WebViewGlimr.h"

namespace ulvo::test {
namespace {

// An audience SDK that answers with the tags a test gives it, on the main
// queue, and records how it was configured and driven.
class FakeAudienceSdk : public AudienceSdk {
  public:
    // Records start and stop, and keeps the trigger handler so a test can fire a trigger event by
    // calling it.
    struct Collector : BeaconCollector {
        void startCollecting() override { collecting = true; }
        void stopCollecting() override { collecting = false; }
        bool isCollecting() const override { return collecting; }
        void setTriggerHandler(TriggerHandler handler) override { trigger = std::move(handler); }
        bool collecting = false;
        TriggerHandler trigger;
    };
    struct Client : AudienceClient {
        explicit Client(FakeAudienceSdk& owner) : sdk(owner) {}
        // Captures the answer by value when the fetch is made, and the completion runs only when
        // the main queue is run.
        void audiencesAndGeotags(Completion completion) override {
            sdk.mainQueue->post([completion, answer = sdk.answer] { completion(answer); });
        }
        // Holds a plain reference, so a client stays usable only while its FakeAudienceSdk lives.
        FakeAudienceSdk& sdk;
    };

    explicit FakeAudienceSdk(std::shared_ptr<MainQueue> queue) : mainQueue(std::move(queue)) {}
    std::shared_ptr<BeaconCollector> makeBeaconCollector(
        const AudienceConfiguration& requested) override {
        // Each call replaces the stored configuration and collector, so a test sees the latest
        // ones.
        configuration = requested;
        collector = std::make_shared<Collector>();
        return collector;
    }
    std::shared_ptr<AudienceClient> makeAudienceClient(const std::string& apiToken) override {
        clientToken = apiToken;
        return std::make_shared<Client>(*this);
    }

    std::shared_ptr<MainQueue> mainQueue;
    Value answer;
    AudienceConfiguration configuration;
    std::string clientToken;
    std::shared_ptr<Collector> collector;
};

// Keeps every event the tracking manager passes on, so tests can check what WZGlimr reported.
class RecordingAdapter : public WZTrackingAdapter {
  public:
    void trackEventWithName(const std::string& name, const Value& properties) override {
        events.emplace_back(name, properties);
    }
    std::string adapterIdentifier() const override { return "RecordingAdapter"; }
    std::vector<std::pair<std::string, Value>> events;
};

class Glimr : public ::testing::Test {
  protected:
    // Gives the fake the platform's main queue, so posted answers run during runUntilIdle, and
    // registers the recorder with the tracking manager.
    Glimr() {
        sdk = std::make_shared<FakeAudienceSdk>(tp.platform().mainQueuePtr());
        tracking->addAdapter(recorder);
    }
    // Attaches the tracking manager right after creation, so events reported later go to the
    // recorder.
    std::shared_ptr<WZGlimr> make() {
        auto glimr = WZGlimr::create(sdk, tp.platform());
        glimr->setTrackingManager(tracking);
        return glimr;
    }

    LogCapture log;
    TestPlatform tp;
    std::shared_ptr<FakeAudienceSdk> sdk;
    std::shared_ptr<WZTrackingManager> tracking = std::make_shared<WZTrackingManager>();
    std::shared_ptr<RecordingAdapter> recorder = std::make_shared<RecordingAdapter>();
};

TEST_F(Glimr, ConfiguresTheSdkFromTheBundleAndStartsCollecting) {
    const auto glimr = make();
    EXPECT_EQ(sdk->configuration.pinningMode, 1);
    EXPECT_EQ(sdk->configuration.apiToken, "3F1A0C52-7B9E-4D21-A6C8-19E5B0D7F4A2");
    EXPECT_TRUE(sdk->configuration.suppressBluetoothAccuracyAlert);
    EXPECT_FALSE(sdk->configuration.askForLocationPermission);
    // The audience client gets the same token that went into the collector's configuration.
    EXPECT_EQ(sdk->clientToken, sdk->configuration.apiToken);
    EXPECT_TRUE(sdk->collector->collecting);
    // Trigger events are only logged.
    sdk->collector->trigger(Value::dict({{"target", R"({"tags": ["x"]})"}}));
    EXPECT_TRUE(log.contains("GLIMR TRIGGER  "));
    EXPECT_TRUE(WZAdTagAdapter::getCurrentTags(tp.platform()).empty());
    glimr->stopCollectiong();
    EXPECT_FALSE(sdk->collector->collecting);
}

TEST_F(Glimr, TheApiTokenIsASetting) {
    // The relaunch brings a new main queue, so the fake is pointed at it before make(). A
    // lower-case UUID setting comes out upper-cased.
    tp.relaunch(Value::dict({{"WZGlimrApiToken", "0a1b2c3d-0000-4000-8000-00000000abcd"}}));
    sdk->mainQueue = tp.platform().mainQueuePtr();
    make();
    EXPECT_EQ(sdk->configuration.apiToken, "0A1B2C3D-0000-4000-8000-00000000ABCD");
    tp.relaunch(Value::dict({{"WZGlimrApiToken", "not-a-uuid"}}));
    sdk->mainQueue = tp.platform().mainQueuePtr();
    make();
    // A value that is not a UUID gives an empty token and a log line.
    EXPECT_EQ(sdk->configuration.apiToken, "");
    EXPECT_TRUE(log.contains("holds no UUID"));
}

TEST_F(Glimr, FetchedTagsAreStoredAndReported) {
    const auto glimr = make();
    sdk->answer = Value::dict({{"tags", Value::list({"A", "B"})}, {"geotags", Value::list({})}});
    glimr->fetchAudiences();
    // fetchAudiences returns before the answer arrives.
    EXPECT_TRUE(recorder->events.empty());  // the answer comes on the main queue
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(log.contains("GLIMR AUDIENCES 1 "));
    EXPECT_EQ(WZAdTagAdapter::getCurrentTags(tp.platform()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].first, "WZTrackingManagerRegisteredGlimrTagsEvent");
    // One event, named WZTrackingManagerRegisteredGlimrTagsEvent, carries the fetched tags under
    // "GLIMR-tags".
    EXPECT_EQ(recorder->events[0].second, Value::dict({{"GLIMR-tags", Value::list({"A", "B"})}}));
}

TEST_F(Glimr, AnswersWithoutTagsChangeNothing) {
    const auto glimr = make();
    // The three answers have no "tags" key, an empty list, and a string instead of a list; none of
    // them reports or stores anything, and no item list is written.
    for (const Value& answer : {Value(Dictionary{}), Value::dict({{"tags", Value::list({})}}),
                                Value::dict({{"tags", "A"}})}) {
        sdk->answer = answer;
        glimr->fetchAudiences();
        tp.mainQueue().runUntilIdle();
    }
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_FALSE(tp.defaults().objectForKey(WZAdTagAdapter::kItemsKey).isArray());
}

TEST_F(Glimr, TheStandInAnswersWithNoTags) {
    // With a null SDK, sharedSdk yields a NullAudienceSdk, whose fetch still logs the audiences
    // line but reports no tags.
    const auto glimr = WZGlimr::create(nullptr, tp.platform());
    glimr->setTrackingManager(tracking);
    EXPECT_TRUE(std::dynamic_pointer_cast<NullAudienceSdk>(WZGlimr::sharedSdk(tp.platform())));
    glimr->fetchAudiences();
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(log.contains("GLIMR AUDIENCES 1 "));
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(Glimr, AFetchAnsweredAfterTheGlueIsGoneDoesNothing) {
    auto glimr = make();
    sdk->answer = Value::dict({{"tags", Value::list({"A"})}});
    glimr->fetchAudiences();
    // The glimr is released while its answer is still queued, so the answer arrives with no glimr
    // and nothing is reported.
    glimr.reset();
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

TEST(AdTagScript, TagsAreJoinedIntoOneEscapedStringLiteral) {
    // The tags are joined with commas into one single-quoted literal; an empty tag still leaves
    // its comma, as in ",B".
    EXPECT_EQ(adTagsScript({"A", "B"}),
              "window.adtags = window.adtags || {}; window.adtags.getTags = function() { return "
              "'A,B'};");
    EXPECT_EQ(adTagsScript({"", "B"}),
              "window.adtags = window.adtags || {}; window.adtags.getTags = function() { return "
              "',B'};");
    const struct {
        std::string tag;
        std::string escaped;
    } cases[] = {
        {"it's", "it\\'s"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"</script><script>alert(1)</script>", "<\\/script><script>alert(1)<\\/script>"},
        {"a/b", "a/b"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"line\xE2\x80\xA8sep", "line\\u2028sep"},
        {"Ålesund", "Ålesund"},
    };
    // Quotes, backslashes, CR, LF, NUL and U+2028 are escaped, and "</" becomes "<\/" while a lone
    // slash stays. Other non-ASCII UTF-8 passes through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(escapeJavaScriptString(c.tag), c.escaped);
    }
}

TEST_F(Glimr, WebViewsGetTheScriptOnlyWhenThereAreTags) {
    const auto pool = sharedProcessPool(tp.platform());
    // The shared process pool is the same object on every call.
    EXPECT_EQ(pool, sharedProcessPool(tp.platform()));
    auto webView = tp.platform().ui().makeWebView(pool, {{0, 0}, {320, 480}});
    // The headless platform makes HeadlessWebView objects, which is what allows this cast.
    auto& headless = static_cast<HeadlessWebView&>(*webView);
    // With no stored tags, no script is evaluated and nothing is logged.
    initialiseGlimrForWebView(*webView, tp.platform());
    EXPECT_TRUE(headless.evaluatedScripts().empty());
    EXPECT_FALSE(log.contains("setWindowAdTags"));

    WZAdTagAdapter::addTagsFromGlimrAudience({"A", "B"}, tp.platform());
    // Every script gets "ok" back; the result is logged only after the main queue runs.
    headless.setScriptResponder([](const std::string&) {
        return HeadlessWebView::ScriptResult{Value("ok"), {}};
    });
    initialiseGlimrForWebView(*webView, tp.platform());
    ASSERT_EQ(headless.evaluatedScripts().size(), 1u);
    // Exactly one script, identical to adTagsScript built from the stored tags.
    EXPECT_EQ(headless.evaluatedScripts()[0], adTagsScript({"A", "B"}));
    EXPECT_TRUE(log.contains("setWindowAdTags window.adtags"));
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(log.contains("glimr adding tags result: ok"));
}

}  // namespace
}  // namespace ulvo::test
