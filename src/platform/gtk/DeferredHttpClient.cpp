#include "platform/gtk/DeferredHttpClient.h"

#include <atomic>
#include <utility>

namespace ulvo {

namespace {

Error cancelled() {
    return Error{errordomain::kUrl, urlerror::kCancelled, "cancelled"};
}

}  // namespace

// A request held for the release. Once handed on it stays alive with the
// real request (its completion holds it), so that its caller's handle can
// still cancel that.
class DeferredHttpClient::Held final : public HttpRequestHandle::Cancellable,
                                       public std::enable_shared_from_this<Held> {
  public:
    HttpRequest request;
    bool streaming = false;
    // Set with `cancelled`; read without the lock, for the count.
    std::atomic<bool> ended{false};
    // Recursive: a completion that runs while it is handed on (the real
    // client stopped) may let go of its own handle.
    RecursiveMutex mutex;
    // The completion, or the stream's onComplete (its other handlers are
    // in `handlers`).
    Completion completion GUARDED_BY(mutex);
    StreamHandlers handlers GUARDED_BY(mutex);
    bool cancelled GUARDED_BY(mutex) = false;
    HttpRequestHandle forwarded GUARDED_BY(mutex);

    void cancel() override {
        HttpRequestHandle real;
        {
            const MutexLock lock(mutex);
            cancelled = true;
            ended = true;
            real = std::move(forwarded);
            // What the handlers captured goes now, not with the last handle.
            completion = nullptr;
            handlers = {};
        }
        real.cancel();
    }

    // Ends a request that was never handed on.
    void end(HttpResult result) {
        const MutexLock lock(mutex);
        if (cancelled) return;
        cancelled = true;
        ended = true;
        if (completion) completion(std::move(result));
        completion = nullptr;
        handlers = {};
    }
};

DeferredHttpClient::DeferredHttpClient(std::shared_ptr<HttpClient> inner,
                                       std::function<bool()> onReleasingThread)
    : inner_(std::move(inner)), onReleasingThread_(std::move(onReleasingThread)) {}

DeferredHttpClient::~DeferredHttpClient() {
    stop();
}

HttpRequestHandle DeferredHttpClient::send(HttpRequest request, Completion completion) {
    return hold(std::move(request), std::move(completion), {}, false);
}

HttpRequestHandle DeferredHttpClient::stream(HttpRequest request, StreamHandlers handlers) {
    return hold(std::move(request), nullptr, std::move(handlers), true);
}

HttpRequestHandle DeferredHttpClient::hold(HttpRequest request, Completion completion,
                                           StreamHandlers handlers, bool streaming) {
    {
        const MutexLock lock(mutex_);
        if (!released_ && !stopped_) {
            auto held = std::make_shared<Held>();
            held->request = std::move(request);
            held->streaming = streaming;
            {
                const MutexLock heldLock(held->mutex);
                held->completion =
                    streaming ? std::move(handlers.onComplete) : std::move(completion);
                held->handlers = std::move(handlers);
            }
            held_.push_back(held);
            return HttpRequestHandle(held);
        }
    }
    // Released (or stopped: the real client ends it at once).
    return streaming ? inner_->stream(std::move(request), std::move(handlers))
                     : inner_->send(std::move(request), std::move(completion));
}

HttpResult DeferredHttpClient::sendSynchronous(const HttpRequest& request) {
    if (!onReleasingThread_ || !onReleasingThread_()) {
        MutexLock lock(mutex_);
        ++waiting_;
        changed_.wait(mutex_, [this]() REQUIRES(mutex_) { return released_ || stopped_; });
        --waiting_;
        if (!released_) return cancelled();
    }
    return inner_->sendSynchronous(request);
}

void DeferredHttpClient::forward(Held& held) {
    const MutexLock lock(held.mutex);
    if (held.cancelled) return;
    // The completion keeps the request, and with it the caller's handle's
    // way to the real one, until it has run.
    const auto keep = held.shared_from_this();
    auto completion = [keep,
                       original = std::exchange(held.completion, nullptr)](HttpResult result) {
        if (original) original(std::move(result));
    };
    if (held.streaming) {
        StreamHandlers handlers = std::exchange(held.handlers, {});
        handlers.onComplete = std::move(completion);
        held.forwarded = inner_->stream(std::move(held.request), std::move(handlers));
    } else {
        held.forwarded = inner_->send(std::move(held.request), std::move(completion));
    }
}

void DeferredHttpClient::release() {
    // Requests made while the held ones are handed on queue behind them.
    for (;;) {
        std::deque<std::shared_ptr<Held>> held;
        {
            const MutexLock lock(mutex_);
            if (released_ || stopped_) return;
            if (held_.empty()) {
                released_ = true;
                changed_.notifyAll();
                return;
            }
            held.swap(held_);
            forwarding_ = held.size();
        }
        for (const auto& request : held)
            forward(*request);
        const MutexLock lock(mutex_);
        forwarding_ = 0;
    }
}

void DeferredHttpClient::stop() {
    std::deque<std::shared_ptr<Held>> held;
    {
        const MutexLock lock(mutex_);
        if (!stopped_) {
            stopped_ = true;
            held.swap(held_);
            changed_.notifyAll();
        }
    }
    for (const auto& request : held)
        request->end(cancelled());
    inner_->stop();
}

std::size_t DeferredHttpClient::requestsInFlight() const {
    std::size_t count = inner_->requestsInFlight();
    const MutexLock lock(mutex_);
    for (const auto& held : held_)
        count += held->ended ? 0 : 1;
    // Those being handed on may be counted twice meanwhile: never too few.
    return count + forwarding_ + waiting_;
}

}  // namespace ulvo
