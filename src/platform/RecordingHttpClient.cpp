/*
 * Wraps another HTTP client and records each request's method and URL when it starts, then its
 * status or error code when its result arrives. begin appends an entry and returns its index; end
 * fills that entry in, from the completion for send and stream, or right after the call for
 * sendSynchronous.
 */
#include "platform/RecordingHttpClient.h"

namespace ulvo {

RecordingHttpClient::~RecordingHttpClient() {
    // Stops the inner client first, since its pending completions use this object.
    inner_->stop();
}

std::size_t RecordingHttpClient::begin(const HttpRequest& request) {
    const MutexLock lock(mutex_);
    entries_.push_back(Entry{request.method, request.url, 0, false});
    // Entries are only ever appended, so this index stays valid for the matching end.
    return entries_.size() - 1;
}

void RecordingHttpClient::end(std::size_t index, const HttpResult& result) {
    const MutexLock lock(mutex_);
    Entry& entry = entries_[index];
    entry.failed = !result.hasValue();
    entry.status = result.hasValue() ? result->statusCode : result.error().code;
}

HttpRequestHandle RecordingHttpClient::send(HttpRequest request, Completion completion) {
    const std::size_t index = begin(request);
    return inner_->send(std::move(request),
                        [this, index, completion = std::move(completion)](HttpResult result) {
                            end(index, result);
                            completion(std::move(result));
                        });
}

HttpResult RecordingHttpClient::sendSynchronous(const HttpRequest& request) {
    const std::size_t index = begin(request);
    HttpResult result = inner_->sendSynchronous(request);
    end(index, result);
    return result;
}

HttpRequestHandle RecordingHttpClient::stream(HttpRequest request, StreamHandlers handlers) {
    const std::size_t index = begin(request);
    auto complete = std::move(handlers.onComplete);
    handlers.onComplete = [this, index, complete = std::move(complete)](HttpResult result) {
        end(index, result);
        // The result is recorded even when no completion handler was given.
        if (complete) complete(std::move(result));
    };
    return inner_->stream(std::move(request), std::move(handlers));
}

std::vector<RecordingHttpClient::Entry> RecordingHttpClient::entries() const {
    const MutexLock lock(mutex_);
    return entries_;
}

}  // namespace ulvo
