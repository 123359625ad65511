// The HTTP client interface. Transport failures are data: an Error with the
// domain errordomain::kUrl and the codes of base/Error.h (time-out -1001,
// not connected -1009, cannot connect -1004, ...). HTTP statuses, 4xx and
// 5xx included, are responses, not errors.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Expected.h"
#include "platform/HttpRequestHandle.h"

namespace ulvo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive header lookup; the first match wins.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

    std::string url;
    std::string method = "GET";
    HttpHeaders headers;
    std::string body;
    double timeoutSeconds = 60;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
};

// A plain GET of `url` with the default time-out and cache policy.
inline HttpRequest httpGet(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

struct HttpResponse {
    std::string url;  // the final URL, after redirects
    long statusCode = 0;
    HttpHeaders headers;
    std::string body;  // empty for streamed requests

    std::optional<std::string> header(std::string_view name) const {
        return findHeader(headers, name);
    }
    // The media type of "Content-Type", lower-cased, without parameters;
    // empty when the response has none.
    std::string mediaType() const;
};

using HttpResult = Expected<HttpResponse>;

class HttpClient {
  public:
    using Completion = std::function<void(HttpResult result)>;

    // Handlers of a streamed request. onResponse gets the status and headers
    // once they are known; onData each body chunk as it arrives. Returning
    // false from either cancels the transfer (onComplete then gets a
    // cancelled error, code urlerror::kCancelled). onComplete is called
    // exactly once, with the response (empty body) or the error.
    struct StreamHandlers {
        std::function<bool(const HttpResponse& head)> onResponse;
        std::function<bool(std::string_view chunk)> onData;
        std::function<void(HttpResult result)> onComplete;
    };

    virtual ~HttpClient() = default;

    // Sends asynchronously. The completion runs once, on the client's
    // transfer thread, unless the handle cancels the request first; a
    // request made after stop() completes at once, on the calling thread,
    // with a cancelled error. Callable from any thread.
    [[nodiscard]] virtual HttpRequestHandle send(HttpRequest request, Completion completion) = 0;
    // Sends and blocks the calling thread until the answer, the time-out or
    // stop() (a cancelled error, code urlerror::kCancelled).
    virtual HttpResult sendSynchronous(const HttpRequest& request) = 0;
    // Sends asynchronously, handing the body over in chunks as it arrives;
    // the handlers run where send()'s completion would.
    [[nodiscard]] virtual HttpRequestHandle stream(HttpRequest request,
                                                   StreamHandlers handlers) = 0;
    // Stops the client for good, at the start of a shutdown: every request
    // in flight or waiting ends now with a cancelled error (the completions
    // of those not cancelled run before this returns; blocking calls
    // return), and later requests fail the same way at once. Idempotent.
    virtual void stop() = 0;
    // Requests sent and not ended yet, blocking ones included; an
    // asynchronous one counts until its completion has returned.
    virtual std::size_t requestsInFlight() const = 0;
};

}  // namespace ulvo
