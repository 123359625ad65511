/*
 * Runs CurlHttpClient against a local test server: blocking calls, transport failures,
 * asynchronous completions, streaming, shared connections, cancelling by dropping a handle,
 * stop(), a single transfer thread, and racing first requests on fresh clients. The fixture
 * registers its routes before starting the server. "/stall" parks each server thread on a
 * condition variable until TearDown sets release, so requests can be held in flight for as long as
 * a test needs. The helper eventually() polls in real time, because this client delivers
 * completions on its own thread rather than through a test queue.
 */
#include "platform/linux/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "support/TestServer.h"

namespace ulvo {
namespace {

class CurlHttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The If-Modified-Since request header is echoed back as X-Echo. The media type is mixed
        // case and has a parameter, so the test can check that mediaType() lowercases it and drops
        // the parameter.
        server.server().Get("/json", [](const httplib::Request& request, httplib::Response& res) {
            res.set_header("X-Echo", request.get_header_value("If-Modified-Since"));
            res.set_content(R"({"ok":true})", "Application/JSON; charset=utf-8");
        });
        server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{}", "application/json");
        });
        // This redirects to "/json". The test expects the client to follow it and to report the
        // final URL.
        server.server().Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/json");
        });
        server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // 1.5 s is well past the 0.3 s timeout that the transport test sets.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 1 << 20 is 1,048,576 bytes, the total the streaming test adds up from its chunks.
            res.set_content(std::string(1 << 20, 'x'), "text/plain");
        });
        // Holds each request until the test ends (or 10 s pass).
        server.server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // The counter goes up on arrival, before blocking, so a test can tell that a request
            // has reached the server.
            ++stalled;
            std::unique_lock lock(stallMutex);
            // The predicate makes the wait return as soon as release is true, even if it was set
            // before the wait began.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            res.set_content("late", "text/plain");
        });
        server.start();
    }
    // Without the release, stalled handlers would keep server threads busy for up to 10 s while
    // the server stops.
    void TearDown() override {
        {
            const std::lock_guard lock(stallMutex);
            release = true;
        }
        released.notify_all();
    }
    // Waits (in real time, up to 10 s) until `done` holds.
    static bool eventually(const std::function<bool()>& done) {
        // 1000 rounds of 10 ms give 10 s. The condition is tested once more after the loop, so a
        // success on the last round still counts.
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    std::mutex stallMutex;
    std::condition_variable released;
    // release is read and written only under stallMutex.
    bool release = false;
    std::atomic<int> stalled{0};
    test::TestServer server;
    // client is declared after server, so it is destroyed first.
    CurlHttpClient client;
};

TEST_F(CurlHttpClientTest, SynchronousRequestsGiveStatusHeadersAndBody) {
    HttpRequest request = httpGet(server.url("/json"));
    request.headers.emplace_back("If-Modified-Since", "Sat, 12 Dec 2026 10:00:00 GMT");
    const auto result = client.sendSynchronous(request);
    ASSERT_TRUE(result.hasValue()) << result.error().describe();
    EXPECT_EQ(result->statusCode, 200);
    EXPECT_EQ(result->body, R"({"ok":true})");
    EXPECT_EQ(result->mediaType(), "application/json");
    // The lookup uses "x-echo" while the server sent "X-Echo", so header names must match
    // regardless of case.
    EXPECT_EQ(result->header("x-echo"), "Sat, 12 Dec 2026 10:00:00 GMT");

    const auto missing = client.sendSynchronous(httpGet(server.url("/missing")));
    ASSERT_TRUE(missing.hasValue());  // an HTTP status is an answer, not an error
    EXPECT_EQ(missing->statusCode, 404);

    const auto redirected = client.sendSynchronous(httpGet(server.url("/redirect")));
    ASSERT_TRUE(redirected.hasValue());
    EXPECT_EQ(redirected->statusCode, 200);
    EXPECT_EQ(redirected->url, server.url("/json"));
}

// All three failures come back as error values in the kUrl domain: a refused port, a 0.3 s timeout
// against a 1.5 s handler, and an unsupported scheme.
TEST_F(CurlHttpClientTest, TransportFailuresAreErrorValues) {
    const auto refused = client.sendSynchronous(
        httpGet("http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/"));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().domain, errordomain::kUrl);
    EXPECT_EQ(refused.error().code, urlerror::kCannotConnectToHost);

    HttpRequest slow = httpGet(server.url("/slow"));
    slow.timeoutSeconds = 0.3;
    const auto timedOut = client.sendSynchronous(slow);
    ASSERT_FALSE(timedOut.hasValue());
    EXPECT_EQ(timedOut.error().code, urlerror::kTimedOut);

    const auto unsupported = client.sendSynchronous(httpGet("gopher://127.0.0.1/"));
    ASSERT_FALSE(unsupported.hasValue());
    EXPECT_EQ(unsupported.error().code, urlerror::kUnsupportedUrl);
}

TEST_F(CurlHttpClientTest, AsynchronousCompletionRunsOnAWorkerThread) {
    std::promise<std::pair<long, std::thread::id>> answer;
    // The handle is kept in request until the test ends, so the request is not let go while the
    // promise is pending.
    const auto request = client.send(httpGet(server.url("/json")), [&](HttpResult result) {
        answer.set_value({result.hasValue() ? result->statusCode : -1, std::this_thread::get_id()});
    });
    const auto [status, thread] = answer.get_future().get();
    EXPECT_EQ(status, 200);
    // The completion ran on a thread other than the test thread.
    EXPECT_NE(thread, std::this_thread::get_id());
}

// The three handlers are: response head (return true to continue), body chunk (return true to
// continue), and completion. When streaming, the completion's result carries an empty body because
// the bytes already went to the chunk handler.
TEST_F(CurlHttpClientTest, StreamingHandsOverChunksAndCanCancel) {
    std::promise<void> finished;
    std::size_t received = 0;
    long status = 0;
    const auto streaming =
        client.stream(httpGet(server.url("/big")), {[&](const HttpResponse& head) {
                                                        status = head.statusCode;
                                                        return true;
                                                    },
                                                    [&](std::string_view chunk) {
                                                        received += chunk.size();
                                                        return true;
                                                    },
                                                    [&](HttpResult result) {
                                                        EXPECT_TRUE(result.hasValue());
                                                        EXPECT_TRUE(result->body.empty());
                                                        finished.set_value();
                                                    }});
    finished.get_future().get();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, std::size_t{1} << 20);

    std::promise<long> cancelled;
    const auto refusing =
        client.stream(httpGet(server.url("/big")),
                      {nullptr, [](std::string_view) { return false; },
                       [&](HttpResult result) {
                           cancelled.set_value(result.hasValue() ? 0 : result.error().code);
                       }});
    EXPECT_EQ(cancelled.get_future().get(), urlerror::kCancelled);
}

// Four threads each send 20 blocking requests through one client, and all 80 must succeed.
TEST_F(CurlHttpClientTest, ConcurrentRequestsShareConnections) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const auto result = client.sendSynchronous(httpGet(server.url("/json")));
                if (result.hasValue() && result->statusCode == 200) ++ok;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok.load(), 80);
}

// A stalled request, its handle let go: its completion never runs, and it
// stops counting as in flight.
TEST_F(CurlHttpClientTest, LettingGoOfTheHandleCancelsTheRequest) {
    std::atomic<int> completions{0};
    {
        const auto request =
            client.send(httpGet(server.url("/stall")), [&](HttpResult) { ++completions; });
        // This waits until the server holds the request, so the in-flight count is exactly 1.
        ASSERT_TRUE(eventually([&] { return stalled == 1; }));
        EXPECT_EQ(client.requestsInFlight(), 1u);
    }
    // The handle was destroyed at the closing brace, and the request must then leave the in-flight
    // count.
    EXPECT_TRUE(eventually([&] { return client.requestsInFlight() == 0; }));
    // The client goes on serving others.
    std::promise<long> next;
    const auto other = client.send(httpGet(server.url("/json")), [&](HttpResult result) {
        next.set_value(result.hasValue() ? result->statusCode : -1);
    });
    EXPECT_EQ(next.get_future().get(), 200);
    // completions is read only after another request has finished, which gives a stray completion
    // time to show.
    EXPECT_EQ(completions.load(), 0);
}

// stop() ends every kind of request at once as cancelled: the completions
// have run when it returns, a blocking call returns, and later requests
// fail at once.
TEST_F(CurlHttpClientTest, StopEndsEveryRequestInFlightAsCancelled) {
    // One asynchronous, one streaming and one blocking request are all parked in "/stall". stop()
    // is called only after all three have reached the server (stalled == 3).
    std::atomic<long> sent{0};
    std::atomic<long> streamed{0};
    const auto request = client.send(httpGet(server.url("/stall")), [&](HttpResult result) {
        sent = result.hasValue() ? 0 : result.error().code;
    });
    const auto streaming = client.stream(
        httpGet(server.url("/stall")), {nullptr, nullptr, [&](HttpResult result) {
                                            streamed = result.hasValue() ? 0 : result.error().code;
                                        }});
    std::optional<HttpResult> blocking;
    std::thread waiting([&] { blocking = client.sendSynchronous(httpGet(server.url("/stall"))); });
    ASSERT_TRUE(eventually([&] { return stalled == 3; }));

    client.stop();
    EXPECT_EQ(sent.load(), urlerror::kCancelled);
    EXPECT_EQ(streamed.load(), urlerror::kCancelled);
    // The thread is joined before blocking is read, because that thread writes it.
    waiting.join();
    ASSERT_TRUE(blocking && !blocking->hasValue());
    EXPECT_EQ(blocking->error().code, urlerror::kCancelled);
    EXPECT_EQ(client.requestsInFlight(), 0u);

    std::optional<long> late;
    const auto after = client.send(httpGet(server.url("/json")), [&](HttpResult result) {
        late = result.hasValue() ? 0 : result.error().code;
    });
    EXPECT_EQ(late, urlerror::kCancelled);  // at once, on this thread
    const auto lateBlocking = client.sendSynchronous(httpGet(server.url("/json")));
    ASSERT_FALSE(lateBlocking.hasValue());
    EXPECT_EQ(lateBlocking.error().code, urlerror::kCancelled);
}

// Many requests at once run on one transfer thread, not one thread each.
TEST_F(CurlHttpClientTest, AsynchronousRequestsShareOneTransferThread) {
    // The set is filled under the mutex. A single thread id after waitForAll() shows that all 24
    // completions ran on one thread.
    constexpr int kRequests = 24;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ok{0};
    std::vector<HttpRequestHandle> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(client.send(httpGet(server.url("/json")), [&](HttpResult result) {
            if (result.hasValue() && result->statusCode == 200) ++ok;
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }));
    }
    client.waitForAll();
    EXPECT_EQ(ok.load(), kRequests);
    EXPECT_EQ(threads.size(), 1u);
}

// libcurl and a client's connection share are set up by the first request:
// first requests that start together all get them, set up once.
TEST_F(CurlHttpClientTest, ConcurrentFirstRequestsOfFreshClients) {
    // Each round makes a new client. The shared future releases four threads at once, so their
    // first requests race on the setup step.
    for (int round = 0; round < 3; ++round) {
        CurlHttpClient fresh;
        std::promise<void> go;
        const std::shared_future<void> start = go.get_future().share();
        std::vector<std::thread> threads;
        std::atomic<int> ok{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                start.wait();
                const auto result = fresh.sendSynchronous(httpGet(server.url("/json")));
                if (result.hasValue() && result->statusCode == 200) ++ok;
            });
        }
        go.set_value();
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(ok.load(), 4) << "round " << round;
    }
}

}  // namespace
}  // namespace ulvo
