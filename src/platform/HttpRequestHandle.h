// A request in flight as its caller holds it. Letting go of the handle (or
// calling cancel()) cancels the request: once that returns, its completion
// and stream handlers do not run, unless it is they that let go. Whoever
// owns the work a completion does holds the handle, so the completion never
// outlives it. A handle of a request that already ended holds nothing.
#pragma once

#include <memory>

namespace ulvo {

class HttpRequestHandle {
  public:
    // What a client hands out to make one of its requests cancellable.
    class Cancellable {
      public:
        virtual ~Cancellable() = default;
        virtual void cancel() = 0;
    };

    HttpRequestHandle() = default;
    explicit HttpRequestHandle(std::weak_ptr<Cancellable> request) : request_(std::move(request)) {}
    ~HttpRequestHandle() { cancel(); }
    HttpRequestHandle(HttpRequestHandle&& other) noexcept = default;
    HttpRequestHandle& operator=(HttpRequestHandle&& other) noexcept;
    HttpRequestHandle(const HttpRequestHandle&) = delete;
    HttpRequestHandle& operator=(const HttpRequestHandle&) = delete;

    void cancel();
    // Whether the request has not ended yet.
    bool isPending() const { return !request_.expired(); }
    // Lets the request run to its end without an owner: for a completion
    // that needs nothing but what it captured and the platform, which stops
    // its HTTP client before anything else.
    void detach() { request_.reset(); }

  private:
    std::weak_ptr<Cancellable> request_;
};

}  // namespace ulvo
