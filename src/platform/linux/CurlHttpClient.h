// The HTTP client on libcurl. Asynchronous requests run on one transfer
// thread driving a curl multi handle, however many are in flight; a blocking
// request runs on its caller's thread. Connections are shared between all of
// them (a curl share handle), so sequential requests to one server reuse one
// keep-alive connection. Redirects are followed; compressed bodies are
// decoded. There is no local response cache: every request goes out.
// libcurl itself is loaded by the first request (see CurlLibrary), and the
// transfer thread starts with the first asynchronous one, so a client costs
// nothing until it is used.
#pragma once

#include <memory>

#include "platform/HttpClient.h"

namespace ulvo {

class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient();
    // Stops (see HttpClient::stop).
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpRequestHandle send(HttpRequest request, Completion completion) override;
    HttpResult sendSynchronous(const HttpRequest& request) override;
    HttpRequestHandle stream(HttpRequest request, StreamHandlers handlers) override;
    void stop() override;
    std::size_t requestsInFlight() const override;

    // Blocks until every asynchronous request started so far has ended.
    void waitForAll();

  private:
    class Engine;
    struct Job;
    std::shared_ptr<Engine> engine_;
};

}  // namespace ulvo
