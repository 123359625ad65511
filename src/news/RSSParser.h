// Fetches a news feed over HTTP and reads it as the body arrives: the body is
// handed to an RSSFeedReader piece by piece on the transfer's worker thread,
// so the document is never held whole. The outcome is reported on the main
// queue: the items, or an error for a transport failure, a status outside
// 200-299, a refused media type, or a document that is not a complete,
// well-formed RSS feed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "news/RSSItem.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

namespace ulvo {

class RSSParser : public std::enable_shared_from_this<RSSParser> {
  public:
    using Success = std::function<void(std::vector<RSSItem> items)>;
    using Failure = std::function<void(const Error& error)>;

    explicit RSSParser(const Platform& platform);

    // Makes a parser for one fetch on `platform` and starts it. Exactly one
    // of the two callbacks runs, once, on the main queue, unless the handle
    // cancels the fetch first; the parser lives until then.
    [[nodiscard]] static HttpRequestHandle parseRSSFeedForRequest(HttpRequest request,
                                                                  Success success, Failure failure,
                                                                  const Platform& platform);
    // The same on this parser (which must be owned by a shared_ptr). One fetch
    // per parser at a time.
    [[nodiscard]] HttpRequestHandle fetch(HttpRequest request, Success success, Failure failure);

    // The media types a feed may be served as: "application/xml", "text/xml",
    // "application/rss+xml". A response without one counts as
    // "application/octet-stream".
    static const std::vector<std::string>& acceptableContentTypes();
    // Whether a Content-Type header value is acceptable (case-insensitive,
    // parameters ignored).
    static bool isAcceptableContentType(const HttpResponse& response);

  private:
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<MainQueue> mainQueue_;
};

}  // namespace ulvo
