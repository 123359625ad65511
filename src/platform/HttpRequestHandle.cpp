/*
 * Move-assignment cancels the request this handle held before taking over the other's, and cancel
 * stops a request that still exists, then forgets it.
 */
#include "platform/HttpRequestHandle.h"

namespace ulvo {

HttpRequestHandle& HttpRequestHandle::operator=(HttpRequestHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        request_ = std::move(other.request_);
    }
    return *this;
}

void HttpRequestHandle::cancel() {
    if (const auto request = request_.lock()) request->cancel();
    request_.reset();
}

}  // namespace ulvo
