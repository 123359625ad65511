// What the desktop holds until its first page has loaded: HTTP requests (a
// real client against a server on 127.0.0.1) and the launcher's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/gtk/DeferredHttpClient.h"
#include "platform/gtk/DeferredSearchIndex.h"
#include "platform/linux/CurlHttpClient.h"
#include "support/TestServer.h"

namespace ulvo::test {

namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds for `condition`.
bool waitUntil(const std::function<bool()>& condition) {
    // Polls every 10 ms, at most 1000 times. The last check comes after the loop, so a condition
    // met during the final sleep still counts.
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(10ms);
    return condition();
}

// Completions run on the HTTP client's threads, so additions and counts take the mutex. A test
// reads `done` directly only after size() shows that every expected completion has arrived.
struct Results {
    std::mutex mutex;
    std::vector<std::string> done;
    void add(std::string what) {
        const std::lock_guard lock(mutex);
        done.push_back(std::move(what));
    }
    std::size_t size() {
        const std::lock_guard lock(mutex);
        return done.size();
    }
};

class DeferredHttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each route answers with its own path as the body, so a result such as "a /a" proves
        // which request reached the server.
        for (const char* path : {"/a", "/b", "/c", "/sync"}) {
            server.server().Get(path, [path](const httplib::Request&, httplib::Response& response) {
                response.set_content(path, "text/plain");
            });
        }
        server.start();
    }

    HttpClient::Completion record(const std::string& name) {
        return [this, name](HttpResult result) {
            results.add(name + (result.hasValue()
                                    ? " " + result.value().body
                                    : " error " + std::to_string(result.error().code)));
        };
    }

    TestServer server;
    Results results;
    // A real curl client sits behind the deferred one. The tests show that requests wait here
    // until release() or stop().
    DeferredHttpClient client{std::make_shared<CurlHttpClient>(), [] { return false; }};
};

}  // namespace

TEST_F(DeferredHttpClientTest, HeldUntilReleasedThenSentExceptThoseLetGo) {
    auto first = client.send(httpGet(server.url("/a")), record("a"));
    // Only the stream's last handler is given. It reports whether the stream ended with a value.
    auto second = client.stream(httpGet(server.url("/b")),
                                {nullptr, nullptr, [this](HttpResult result) {
                                     results.add(result.hasValue() ? "b streamed" : "b failed");
                                 }});
    auto dropped = client.send(httpGet(server.url("/c")), record("c"));
    // Cancelled while still held, so neither its request nor its completion is expected to appear.
    dropped.cancel();
    // Starts as an error, so a value afterwards can only come from the blocking call.
    HttpResult blocking = Error{"none", 0, ""};
    // sendSynchronous blocks while requests are held, so it runs on its own thread and is joined
    // after release().
    std::thread waiter([&] { blocking = client.sendSynchronous(httpGet(server.url("/sync"))); });
    // Held: nothing reached the server; the blocking one counts while it waits.
    ASSERT_TRUE(waitUntil([&] { return client.requestsInFlight() == 3; }));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(first.isPending());

    client.release();
    waiter.join();
    // Exactly two completions, a and b. The cancelled c adds none.
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    ASSERT_TRUE(blocking.hasValue());
    EXPECT_EQ(blocking.value().body, "/sync");
    // Each on its own connection: they may arrive in any order.
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/sync"}));
    // Sorted because the two completions may finish in either order.
    std::sort(results.done.begin(), results.done.end());
    EXPECT_EQ(results.done, (std::vector<std::string>{"a /a", "b streamed"}));
    // Released, it is the real client.
    EXPECT_TRUE(client.sendSynchronous(httpGet(server.url("/c"))).hasValue());
}

TEST_F(DeferredHttpClientTest, StoppedBeforeTheReleaseEveryHeldRequestEndsCancelled) {
    auto held = client.send(httpGet(server.url("/a")), record("a"));
    HttpResult blocking = Error{"none", 0, ""};
    std::thread waiter([&] { blocking = client.sendSynchronous(httpGet(server.url("/sync"))); });
    // The held /a and the blocked /sync.
    ASSERT_TRUE(waitUntil([&] { return client.requestsInFlight() == 2; }));
    // stop() ends each held request with kCancelled: the asynchronous one's completion runs before
    // it returns, and the blocked synchronous call wakes with the same error.
    client.stop();
    // The completion ran before stop() returned.
    EXPECT_EQ(results.done,
              (std::vector<std::string>{"a error " + std::to_string(urlerror::kCancelled)}));
    waiter.join();
    ASSERT_FALSE(blocking.hasValue());
    EXPECT_EQ(blocking.error().code, urlerror::kCancelled);
    EXPECT_FALSE(held.isPending());
    EXPECT_EQ(server.requestCount(), 0u);
    // A release after stop() has nothing left to send: the server still counts zero requests.
    client.release();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(DeferredSearchIndexTest, ItemsWaitForTheReleaseThenGoStraightThrough) {
    const auto items = [](const char* name) {
        SearchableItem item;
        item.uniqueIdentifier = name;
        return std::vector<SearchableItem>{item};
    };
    // Records each identifier and completes at once, so the order and the moment of forwarding can
    // be seen.
    struct Index final : SearchIndex {
        std::vector<std::string> indexed;
        void indexSearchableItems(const std::vector<SearchableItem>& items,
                                  Completion completion) override {
            for (const auto& item : items)
                indexed.push_back(item.uniqueIdentifier);
            completion(Status());
        }
    };
    auto index = std::make_shared<Index>();
    DeferredSearchIndex deferred(index);
    int completions = 0;
    deferred.indexSearchableItems(items("one"), [&](const Status&) { ++completions; });
    deferred.indexSearchableItems(items("two"), [&](const Status&) { ++completions; });
    // Both batches are held, so the real index has seen nothing yet.
    EXPECT_TRUE(index->indexed.empty());
    deferred.release();
    // A second release must not forward the queued batches again: the index holds "one" and "two"
    // exactly once.
    deferred.release();
    EXPECT_EQ(index->indexed, (std::vector<std::string>{"one", "two"}));
    // After the release an item reaches the index at once, and all three completions have run.
    deferred.indexSearchableItems(items("three"), [&](const Status&) { ++completions; });
    EXPECT_EQ(index->indexed.size(), 3u);
    EXPECT_EQ(completions, 3);
}

}  // namespace ulvo::test
