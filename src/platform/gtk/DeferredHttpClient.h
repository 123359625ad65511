// An HTTP client that holds the requests it is given until released, then
// hands them, in order, to the real one; from then on it is the real one.
// The desktop releases it once the first page has loaded (or the run ends
// first), so that loading libcurl and its TLS libraries, and the requests of
// the configuration and the measurements, do not compete with that load.
// A blocking request waits for the release, except on the thread that
// releases, where it goes straight through. Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "base/CondVar.h"
#include "base/Mutex.h"
#include "platform/HttpClient.h"

namespace ulvo {

class DeferredHttpClient final : public HttpClient {
  public:
    // `onReleasingThread` tells whether the caller runs on the thread that
    // releases the client.
    DeferredHttpClient(std::shared_ptr<HttpClient> inner, std::function<bool()> onReleasingThread);
    ~DeferredHttpClient() override;

    HttpRequestHandle send(HttpRequest request, Completion completion) override;
    HttpResult sendSynchronous(const HttpRequest& request) override EXCLUDES(mutex_);
    HttpRequestHandle stream(HttpRequest request, StreamHandlers handlers) override;
    // Held requests end with a cancelled error, then the real client stops.
    void stop() override EXCLUDES(mutex_);
    std::size_t requestsInFlight() const override EXCLUDES(mutex_);

    // Hands the held requests on, in order; blocking ones go on. Idempotent.
    void release() EXCLUDES(mutex_);

  private:
    class Held;

    HttpRequestHandle hold(HttpRequest request, Completion completion, StreamHandlers handlers,
                           bool streaming) EXCLUDES(mutex_);
    void forward(Held& held);

    const std::shared_ptr<HttpClient> inner_;
    const std::function<bool()> onReleasingThread_;
    mutable Mutex mutex_;
    CondVar changed_;
    std::deque<std::shared_ptr<Held>> held_ GUARDED_BY(mutex_);
    std::size_t forwarding_ GUARDED_BY(mutex_) = 0;
    std::size_t waiting_ GUARDED_BY(mutex_) = 0;
    bool released_ GUARDED_BY(mutex_) = false;
    bool stopped_ GUARDED_BY(mutex_) = false;
};

}  // namespace ulvo
