// An HTTP client that hands every request to another one and keeps a record
// of what went out and how it ended (the headless driver reports it).
// Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    std::vector<Entry> entries() const;

  private:
    std::size_t begin(const HttpRequest& request);
    void end(std::size_t index, const HttpResult& result);

    std::shared_ptr<HttpClient> inner_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace ulvo
