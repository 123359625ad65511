#include "news/RSSParser.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "news/RSSFeedReader.h"

namespace ulvo {

namespace {

// One fetch's state; touched only by the transfer's worker thread.
struct Transfer {
    RSSFeedReader reader;
    std::optional<Error> refusal;  // a refused status or media type
    bool malformed = false;        // the reader gave up on the body
};

Error statusError(long statusCode) {
    return Error{errordomain::kUrl, urlerror::kBadServerResponse,
                 fmt::format("Request failed: status code {}", statusCode)};
}

Error mediaTypeError(const std::string& mediaType) {
    return Error{errordomain::kUrl, urlerror::kCannotDecodeContentData,
                 fmt::format("Request failed: unacceptable content-type: {}", mediaType)};
}

}  // namespace

RSSParser::RSSParser(const Platform& platform)
    : http_(platform.httpPtr()), mainQueue_(platform.mainQueuePtr()) {}

HttpRequestHandle RSSParser::parseRSSFeedForRequest(HttpRequest request, Success success,
                                                    Failure failure, const Platform& platform) {
    return std::make_shared<RSSParser>(platform)->fetch(std::move(request), std::move(success),
                                                        std::move(failure));
}

const std::vector<std::string>& RSSParser::acceptableContentTypes() {
    static const std::vector<std::string> types = {"application/xml", "text/xml",
                                                   "application/rss+xml"};
    return types;
}

bool RSSParser::isAcceptableContentType(const HttpResponse& response) {
    std::string mediaType = response.mediaType();
    if (mediaType.empty()) mediaType = "application/octet-stream";
    const auto& types = acceptableContentTypes();
    return std::find(types.begin(), types.end(), mediaType) != types.end();
}

HttpRequestHandle RSSParser::fetch(HttpRequest request, Success success, Failure failure) {
    auto transfer = std::make_shared<Transfer>();
    HttpClient::StreamHandlers handlers;
    handlers.onResponse = [transfer](const HttpResponse& head) {
        if (head.statusCode < 200 || head.statusCode > 299) {
            transfer->refusal = statusError(head.statusCode);
        } else if (!isAcceptableContentType(head)) {
            const std::string mediaType = head.mediaType();
            transfer->refusal = mediaTypeError(mediaType.empty() ? "none" : mediaType);
        }
        return !transfer->refusal;
    };
    handlers.onData = [transfer](std::string_view piece) {
        // Once the feed is complete the rest of the body is ignored; a
        // malformed document stops the transfer.
        transfer->malformed = !transfer->reader.feed(piece);
        return !transfer->malformed;
    };
    // The parser stays alive (and with it its queue) until the outcome is
    // delivered.
    handlers.onComplete = [self = shared_from_this(), transfer, success = std::move(success),
                           failure = std::move(failure)](HttpResult result) mutable {
        // A refusal or a malformed body cancelled the transfer: report that,
        // not the cancellation. A transfer that broke off after the feed was
        // complete lost nothing.
        std::optional<Error> error = transfer->refusal;
        if (!error && !result.hasValue() && !transfer->malformed &&
            !transfer->reader.isComplete()) {
            error = result.error();
        }
        if (!error) {
            auto items = transfer->reader.finish();
            if (items.hasValue()) {
                self->mainQueue_->post(
                    [success = std::move(success), items = std::move(items).value()]() mutable {
                        if (success) success(std::move(items));
                    });
                return;
            }
            error = items.error();
        }
        self->mainQueue_->post([failure = std::move(failure), error = std::move(*error)] {
            if (failure) failure(error);
        });
    };
    return http_->stream(std::move(request), std::move(handlers));
}

}  // namespace ulvo
