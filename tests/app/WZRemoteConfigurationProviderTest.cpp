/*
 * Tests the provider that fetches a JSON configuration document over HTTP and keeps it, with its
 * last fetch time, in the platform's storage. The fixture serves a status and body that tests can
 * change, and fetch() waits for the completion and for any store steps that follow it. The tests
 * cover the 600-second default cache time, conditional requests using If-Modified-Since, handling
 * of 304 replies, the removal of nulls before storing, errors from bad bodies and from an
 * unreachable server, non-persistent fetches, a clock set back, HTTP date text, and a provider
 * destroyed while its request is still running.
 */
#include "app/WZRemoteConfigurationProvider.h"

#include <gtest/gtest.h>

#include <future>

#include "base/Json.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

// Holds a copy of the completion's arguments so they can cross the promise to the test thread.
struct FetchResult {
    Value document;
    std::optional<Error> error;
};

class ProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 304 is served with an empty body, so content is set only when the body is not empty.
        server.server().Get("/conf.json", [this](const httplib::Request&, httplib::Response& r) {
            const std::lock_guard lock(mutex);
            r.status = status;
            if (!body.empty()) r.set_content(body, "application/json");
        });
        server.start();
        url = server.url("/conf.json");
    }

    // Changes what the next request receives; it locks because the handler reads these fields on
    // the server's thread.
    void answer(int newStatus, std::string newBody) {
        const std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
    }

    // Fetches and waits for the completion (and for the store steps after it).
    FetchResult fetch(WZRemoteConfigurationProvider& provider, bool persistent = true) {
        // The promise blocks fetch() until the completion runs, and waitForAll then covers the
        // store steps that run after the completion.
        std::promise<FetchResult> done;
        provider.fetchAsyncConfigurationWithCompletionBlock(
            [&](const Value& document, const std::optional<Error>& error) {
                done.set_value({document, error});
            },
            url, persistent);
        auto result = done.get_future().get();
        platform.http().waitForAll();
        return result;
    }

    // What the handler reads outlives the server.
    std::mutex mutex;
    // By default the server answers 200 with a document that turns XITI off.
    int status = 200;
    std::string body = R"({"default":{"XITI":{"active":false}}})";
    test::TestPlatform platform;
    test::TestServer server;
    std::string url;
};

TEST_F(ProviderTest, FirstFetchStoresAndTheCacheAnswersWithinItsTime) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    EXPECT_EQ(provider->localCacheTime(), 600u);
    LogCapture log;
    const auto first = fetch(*provider);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.document["default"]["XITI"]["active"], Value(false));
    ASSERT_EQ(server.requestCount(), 1u);
    // With nothing stored yet, the first request has no If-Modified-Since header.
    EXPECT_FALSE(server.requests()[0].hasHeader("If-Modified-Since"));
    EXPECT_TRUE(log.contains("response status code: 200"));
    // The stored fetch time is the test clock's current time, not a time taken from the server.
    EXPECT_EQ(provider->lastFetchTimeForURL(url), platform.clock().now());

    platform.clock().advance(600);  // exactly the cache time: still fresh
    bool synchronous = false;
    provider->fetchAsyncConfigurationWithCompletionBlock(
        [&](const Value& document, const std::optional<Error>&) {
            synchronous = document == first.document;
        },
        url, true);
    // synchronous is read right after the call with no waiting, so a true value shows the
    // completion ran before the call returned, using the stored document.
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(server.requestCount(), 1u);
}

// 601 seconds after the first fetch the copy is stale. The request then carries the first fetch
// time in HTTP date form, and the 304 reply returns the stored document and renews the fetch time.
TEST_F(ProviderTest, StaleFetchIsConditionalAnd304RenewsTheStoredDocument) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    const Date firstFetch = platform.clock().now();
    const auto first = fetch(*provider);
    platform.clock().advance(601);
    answer(304, "");
    const auto second = fetch(*provider);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("If-Modified-Since"),
              WZRemoteConfigurationProvider::createHTTPFormatString(firstFetch));
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.document, first.document);
    EXPECT_EQ(provider->lastFetchTimeForURL(url), platform.clock().now());
}

// A 304 with nothing stored produces no document and no error, but the time is still recorded.
// That makes the second fetch fresh and answered locally without a request.
TEST_F(ProviderTest, A304WithNothingStoredGivesNoDocumentButStoresTheTime) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    answer(304, "");
    const auto result = fetch(*provider);
    EXPECT_TRUE(result.document.isAbsent());
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(provider->lastFetchTimeForURL(url).has_value());
    // Fresh with no document: answered from the (absent) local copy.
    const auto again = fetch(*provider);
    EXPECT_TRUE(again.document.isAbsent());
    EXPECT_EQ(server.requestCount(), 1u);
}

// 404 and 500 with a JSON body count as documents, not errors. The stored copy drops nulls at
// every depth: "a" is removed, the null inside the array is removed, and {"c":null} becomes {}.
// Moving the clock forward 601 seconds in each iteration sends every fetch to the server.
TEST_F(ProviderTest, ErrorStatusesWithJsonBodiesAreDocumentsAndNullsAreNotStored) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    for (const int code : {404, 500}) {
        platform.clock().advance(601);
        answer(code, R"({"a":null,"b":[1,null,{"c":null}]})");
        const auto result = fetch(*provider);
        EXPECT_FALSE(result.error) << code;
        EXPECT_EQ(result.document, json::decode(R"({"a":null,"b":[1,null,{"c":null}]})").value());
        EXPECT_EQ(provider->cachedConfigurationForURL(url),
                  json::decode(R"({"b":[1,{}]})").value());
    }
}

TEST_F(ProviderTest, BadBodiesAndTransportFailuresStoreNothing) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    // HTML fails to parse, while "42" and "[1,2]" parse but are not dictionaries; each gives a
    // kJson error and leaves no fetch time.
    for (const char* bad : {"<html>oops</html>", "42", "[1,2]"}) {
        answer(200, bad);
        const auto result = fetch(*provider);
        EXPECT_TRUE(result.document.isAbsent()) << bad;
        ASSERT_TRUE(result.error) << bad;
        EXPECT_EQ(result.error->domain, errordomain::kJson);
        EXPECT_FALSE(provider->lastFetchTimeForURL(url).has_value());
    }
    server.stop();
    // With the server stopped, the transport failure is reported in the kUrl domain and no fetch
    // time is stored.
    const auto unreachable = fetch(*provider);
    ASSERT_TRUE(unreachable.error);
    EXPECT_EQ(unreachable.error->domain, errordomain::kUrl);
    EXPECT_FALSE(provider->lastFetchTimeForURL(url).has_value());
}

// A non-persistent fetch stores neither the document nor its time, but a 304 still records the
// time.
TEST_F(ProviderTest, NonPersistentFetchesStoreNothingButA304Time) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    fetch(*provider, false);
    EXPECT_TRUE(provider->cachedConfigurationForURL(url).isAbsent());
    EXPECT_FALSE(provider->lastFetchTimeForURL(url).has_value());
    answer(304, "");
    fetch(*provider, false);
    EXPECT_TRUE(provider->lastFetchTimeForURL(url).has_value());
}

TEST_F(ProviderTest, ClockSetBackStaysFreshAndZeroCacheTimeAlwaysAsks) {
    const auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    fetch(*provider);
    platform.clock().advance(-5000);  // the clock was set back
    // A negative elapsed time counts as fresh, so no second request is made.
    fetch(*provider);
    EXPECT_EQ(server.requestCount(), 1u);

    const auto eager =
        WZRemoteConfigurationProvider::providerWithLocalCacheTime(0, platform.platform());
    // After -5000 and +5000.5 the clock is 0.5 seconds past the first fetch, which a 600-second
    // provider would treat as fresh. With a cache time of 0 the provider still asks the server.
    platform.clock().advance(5000.5);
    fetch(*eager);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ProviderTest, HttpDateFormat) {
    EXPECT_EQ(WZRemoteConfigurationProvider::createHTTPFormatString(Date{1797602400}),
              "Fri, 18 Dec 2026 14:00:00 GMT");
    // Date{0} is the epoch, a Thursday.
    EXPECT_EQ(WZRemoteConfigurationProvider::createHTTPFormatString(Date{0}),
              "Thu, 01 Jan 1970 00:00:00 GMT");
}

// The provider is released while its request waits on the gate. The completion still delivers the
// late document, but a new provider reading the same storage finds nothing stored for that URL.
TEST_F(ProviderTest, AProviderGoneBeforeTheAnswerStoresNothing) {
    auto provider = WZRemoteConfigurationProvider::create(platform.platform());
    answer(200, R"({"late":true})");
    std::promise<void> gate;
    std::promise<Value> received;
    server.server().Get("/slow.json", [&](const httplib::Request&, httplib::Response& r) {
        gate.get_future().wait();
        r.set_content(R"({"late":true})", "application/json");
    });
    const std::string slowUrl = server.url("/slow.json");
    provider->fetchAsyncConfigurationWithCompletionBlock(
        [&](const Value& document, const std::optional<Error>&) { received.set_value(document); },
        slowUrl, true);
    // The reset happens before the gate opens, so the provider is gone by the time the response
    // arrives.
    provider.reset();
    gate.set_value();
    EXPECT_EQ(received.get_future().get(), Value::dict({{"late", true}}));
    platform.http().waitForAll();
    const auto fresh = WZRemoteConfigurationProvider::create(platform.platform());
    EXPECT_TRUE(fresh->cachedConfigurationForURL(slowUrl).isAbsent());
}

}  // namespace
}  // namespace ulvo
