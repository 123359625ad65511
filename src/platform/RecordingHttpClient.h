// An HTTP client that hands every request to another one and keeps a record
// of what went out and how it ended (the headless driver reports it).
// Thread-safe.
#pragma once

#include <atomic>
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
    // Waits for the requests in flight: their completions write here.
    ~RecordingHttpClient() override;

    void send(HttpRequest request, Completion completion) override;
    HttpResult sendSynchronous(const HttpRequest& request) override;
    void stream(HttpRequest request, StreamHandlers handlers) override;

    std::vector<Entry> entries() const;
    // Requests sent but not answered yet.
    int inFlight() const { return inFlight_.load(); }

  private:
    std::size_t begin(const HttpRequest& request);
    void end(std::size_t index, const HttpResult& result);

    std::shared_ptr<HttpClient> inner_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::atomic<int> inFlight_{0};
};

}  // namespace ulvo
