/*
 * Runs RSSParser::parseRSSFeedForRequest against a local test server and checks which answers
 * become items and which become errors. Media types, HTTP statuses, refused connections, truncated
 * or malformed bodies, a large streamed feed and parallel fetches are all covered. The fixture's
 * fetch helper starts one request and drives the test platform's main queue until a callback
 * arrives. It then drains all HTTP work and the queue, so a second callback would be counted. Each
 * fetch asserts that exactly one callback ran and that it ran on the main queue's thread.
 */
#include "news/RSSParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "FeedFixtures.h"
#include "base/PercentEscape.h"
#include "news/RSSFeedReader.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

using test::readFixture;
using test::rssDocument;

// Serves "/feed?type=...&status=...": the fixture feed with that media type
// (none when the parameter is missing) and status.
class RSSParserFetch : public ::testing::Test {
  protected:
    // Only one of items or error is set, by whichever callback ran. The calls counter covers both
    // callbacks, so a success followed by an error shows up as 2. onMainThread is ANDed over every
    // call.
    struct Outcome {
        std::optional<std::vector<RSSItem>> items;
        std::optional<Error> error;
        int calls = 0;
        bool onMainThread = true;
    };

    void SetUp() override {
        server_.server().Get("/feed", [](const httplib::Request& request,
                                         httplib::Response& response) {
            // If the query has no status, the answer is 200; otherwise the parameter is parsed
            // with std::stoi.
            response.status =
                request.has_param("status") ? std::stoi(request.get_param_value("status")) : 200;
            // No body where HTTP allows none.
            if (response.status != 204 && response.status != 304) {
                // The accepted cases expect two items from this fixture.
                response.body = readFixture("norwegian-utf8.xml");
            }
            // When the query has no type, the answer carries no Content-Type at all, which the
            // nullopt case expects to be rejected.
            if (request.has_param("type")) {
                response.set_header("Content-Type", request.get_param_value("type"));
            }
        });
        server_.start();
    }

    // Fetches and runs the main queue until the outcome is in (and a little
    // longer, to see a second call should one come).
    Outcome fetch(const std::string& url) { return fetch(httpGet(url)); }
    // The outcome is held by a shared_ptr because both callbacks capture it and may still be held
    // by the request after the runUntil wait.
    Outcome fetch(HttpRequest request) {
        auto outcome = std::make_shared<Outcome>();
        const HttpRequestHandle fetching = RSSParser::parseRSSFeedForRequest(
            std::move(request),
            [this, outcome](std::vector<RSSItem> items) {
                ++outcome->calls;
                outcome->onMainThread &= platform_.mainQueue().isCurrentThread();
                outcome->items = std::move(items);
            },
            [this, outcome](const Error& error) {
                ++outcome->calls;
                outcome->onMainThread &= platform_.mainQueue().isCurrentThread();
                outcome->error = error;
            },
            platform_.platform());
        // If the queue stops without any callback, this expectation fails and the count check
        // below fails too.
        EXPECT_TRUE(platform_.mainQueue().runUntil([&] { return outcome->calls > 0; }));
        // Waiting for every HTTP transfer and then running the queue until idle gives a duplicate
        // callback time to arrive before the count is checked.
        platform_.http().waitForAll();
        platform_.mainQueue().runUntilIdle();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMainThread);
        return *outcome;
    }

    // The server goes last: the client's idle keep-alive connections close
    // first, so that stopping the server does not wait for them.
    test::TestServer server_;
    test::TestPlatform platform_;
};

// Matching ignores case and anything after ';'. Both application/xml and text/xml are accepted,
// and so is application/rss+xml. Atom, HTML, a generic binary type and a missing header are all
// refused with kCannotDecodeContentData in the kUrl domain.
TEST_F(RSSParserFetch, AcceptsOnlyFeedMediaTypesWhateverTheirCaseAndParameters) {
    struct Case {
        std::optional<std::string> type;
        bool accepted;
    };
    const Case cases[] = {
        {"application/xml", true},
        {"text/xml; charset=utf-8", true},
        {"APPLICATION/RSS+XML;charset=ISO-8859-1", true},
        {"text/html", false},
        {"application/atom+xml", false},
        {"application/octet-stream", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The type is percent-escaped before it goes into the query string. With no type, the
        // query is empty.
        const std::string query = c.type ? "?type=" + percentEscape(*c.type, "/") : "";
        const Outcome outcome = fetch(server_.url("/feed" + query));
        // SCOPED_TRACE labels any failure in this iteration with the media type, or "(none)".
        SCOPED_TRACE(c.type.value_or("(none)"));
        if (c.accepted) {
            ASSERT_TRUE(outcome.items);
            EXPECT_EQ(outcome.items->size(), 2u);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, errordomain::kUrl);
            EXPECT_EQ(outcome.error->code, urlerror::kCannotDecodeContentData);
        }
    }
}

// 201 and 299 sit at the edges of the accepted range. 304, 404, 500 and 503 fail with
// kBadServerResponse, and the message must contain the status number.
TEST_F(RSSParserFetch, StatusesOutside200To299Fail) {
    for (const int status : {201, 299}) {
        EXPECT_TRUE(
            fetch(server_.url("/feed?type=text/xml&status=" + std::to_string(status))).items);
    }
    for (const int status : {304, 404, 500, 503}) {
        const Outcome outcome =
            fetch(server_.url("/feed?type=text/xml&status=" + std::to_string(status)));
        ASSERT_TRUE(outcome.error) << status;
        EXPECT_EQ(outcome.error->code, urlerror::kBadServerResponse);
        EXPECT_NE(outcome.error->message.find(std::to_string(status)), std::string::npos);
    }
}

// Nothing listens on the port from unusedPort(), so the connection is refused.
TEST_F(RSSParserFetch, TransportErrorsFail) {
    const Outcome outcome = fetch("http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, urlerror::kCannotConnectToHost);
}

// "/malformed" never closes its item element, so the body is complete but the document is not.
// That gives kMalformed in kRSSParserErrorDomain rather than a URL error.
TEST_F(RSSParserFetch, ABodyCutOffOrMalformedFails) {
    // Shared with the handler: the server may still be sending when the
    // test's body ends.
    const auto feed =
        std::make_shared<const std::string>(rssDocument("<item><title>A</title></item>"));
    // The connection closes half-way through a chunked body: a transport
    // error. A complete body with a malformed document: a parse error.
    server_.server().Get("/cut", [feed](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/rss+xml",
                                              [feed](std::size_t offset, httplib::DataSink& sink) {
                                                  // The first call writes half of the document. The
                                                  // next call returns false, which aborts the response
                                                  // before the chunked body ends.
                                                  if (offset > 0) return false;
                                                  sink.write(feed->data(), feed->size() / 2);
                                                  return true;
                                              });
    });
    server_.server().Get("/malformed", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<rss><channel><item></channel></rss>", "text/xml");
    });
    const Outcome cut = fetch(server_.url("/cut"));
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->code, urlerror::kNetworkConnectionLost) << cut.error->describe();
    const Outcome malformed = fetch(server_.url("/malformed"));
    ASSERT_TRUE(malformed.error);
    EXPECT_EQ(malformed.error->domain, kRSSParserErrorDomain);
    EXPECT_EQ(malformed.error->code, rsserror::kMalformed);
}

// Builds 2000 items of a little over 260 bytes each, so the body exceeds half a megabyte. It goes
// out in 64 KiB chunks, and the parser must put items together across chunk boundaries.
TEST_F(RSSParserFetch, ReadsALargeFeedAsItStreamsIn) {
    std::string items;
    for (int i = 0; i < 2000; ++i) {
        items += "<item><title>Sak " + std::to_string(i) + "</title><description>" +
                 std::string(200, 'x') + "</description></item>\n";
    }
    // Shared with the handler: the server may still be sending when the
    // test's body ends.
    const auto feed = std::make_shared<const std::string>(rssDocument(items));
    server_.server().Get("/large", [feed](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/xml", [feed](std::size_t offset, httplib::DataSink& sink) {
                // Once the offset reaches the end, done() finishes the chunked body properly.
                // Returning true avoids an abort.
                if (offset >= feed->size()) {
                    sink.done();
                    return true;
                }
                // std::min shortens the last chunk to whatever is left.
                sink.write(feed->data() + offset,
                           std::min<std::size_t>(64 * 1024, feed->size() - offset));
                return true;
            });
    });
    // The test server would compress the body (slowly); the point here is
    // the pieces.
    const Outcome outcome = fetch([&] {
        HttpRequest request = httpGet(server_.url("/large"));
        request.headers.emplace_back("Accept-Encoding", "identity");
        return request;
    }());
    // The exact count and the last title show that no item was lost or reordered across the
    // chunks.
    ASSERT_TRUE(outcome.items);
    ASSERT_EQ(outcome.items->size(), 2000u);
    EXPECT_EQ(outcome.items->back().title, "Sak 1999");
}

// Four feeds each hold one item whose title is its index. Each callback writes only its own slot,
// so crossed results show up as wrong titles.
TEST_F(RSSParserFetch, ConcurrentFetchesEachGetTheirOwnItems) {
    for (int i = 0; i < 4; ++i) {
        server_.server().Get("/feed" + std::to_string(i), [i](const httplib::Request&,
                                                              httplib::Response& response) {
            response.set_content(
                rssDocument("<item><title>" + std::to_string(i) + "</title></item>"), "text/xml");
        });
    }
    std::vector<std::optional<std::string>> titles(4);
    // Success and error both count towards done, so the wait ends either way. A failed fetch
    // leaves its title empty, and the check below then fails.
    std::atomic<int> done = 0;
    // The handles are kept until the end of the test so that no fetch is let go before it
    // completes.
    std::vector<HttpRequestHandle> fetches;
    for (int i = 0; i < 4; ++i) {
        fetches.push_back(RSSParser::parseRSSFeedForRequest(
            httpGet(server_.url("/feed" + std::to_string(i))),
            [&titles, &done, i](std::vector<RSSItem> items) {
                // Only a one-item result records a title. Any other size leaves the slot empty.
                if (items.size() == 1) titles[static_cast<std::size_t>(i)] = items[0].title;
                ++done;
            },
            [&done](const Error&) { ++done; }, platform_.platform()));
    }
    ASSERT_TRUE(platform_.mainQueue().runUntil([&] { return done == 4; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(titles[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
}  // namespace ulvo
