// The HTTP client on libcurl. Connections are shared between requests (a
// curl share handle), so sequential requests to one server reuse one
// keep-alive connection. Redirects are followed; compressed bodies are
// decoded. There is no local response cache: every request goes out.
// libcurl itself is loaded by the first request (see CurlLibrary), so a
// client costs nothing until it is used.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/HttpClient.h"

namespace ulvo {

class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient();
    // Waits for requests in flight (their completions still run).
    ~CurlHttpClient() override;

    void send(HttpRequest request, Completion completion) override;
    HttpResult sendSynchronous(const HttpRequest& request) override;
    void stream(HttpRequest request, StreamHandlers handlers) override;

    // Blocks until every asynchronous request started so far has completed.
    void waitForAll();

  private:
    struct Shared;
    // Loads libcurl and makes the share handle on first use; nullptr when
    // libcurl cannot be loaded.
    Shared* shared();
    void startWorker(std::function<void()> work);
    HttpResult perform(const HttpRequest& request, StreamHandlers* streaming);

    std::once_flag sharedOnce_;
    std::unique_ptr<Shared> shared_;
    std::mutex workersMutex_;
    std::condition_variable workersDone_;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> finished_;
    std::size_t active_ = 0;
};

}  // namespace ulvo
