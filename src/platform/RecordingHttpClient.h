// An HTTP client that hands every request to another one and keeps a record
// of what went out and how it ended (the headless driver reports it).
// Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "platform/HttpClient.h"

namespace ulvo {

class RecordingHttpClient final : public HttpClient {
  public:
    struct Entry {
        std::string method;
        std::string url;
        long status = 0;  // 0 while in flight; the error code on a transport failure
        bool failed = false;
    };

    explicit RecordingHttpClient(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}
    // Stops the client underneath: the completions of requests still in
    // flight write here.
    ~RecordingHttpClient() override;

    HttpRequestHandle send(HttpRequest request, Completion completion) override;
    HttpResult sendSynchronous(const HttpRequest& request) override;
    HttpRequestHandle stream(HttpRequest request, StreamHandlers handlers) override;
    void stop() override { inner_->stop(); }
    std::size_t requestsInFlight() const override { return inner_->requestsInFlight(); }

    std::vector<Entry> entries() const EXCLUDES(mutex_);

  private:
    std::size_t begin(const HttpRequest& request) EXCLUDES(mutex_);
    void end(std::size_t index, const HttpResult& result) EXCLUDES(mutex_);

    std::shared_ptr<HttpClient> inner_;
    mutable Mutex mutex_;
    std::vector<Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
