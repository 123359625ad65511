// The outcome of an operation that gives nothing back: ok, or the error that
// stopped it. [[nodiscard]]: a failure is dropped only on purpose, with
// `(void)`.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "base/Error.h"

namespace ulvo {

class [[nodiscard]] Status {
  public:
    // Ok.
    Status() = default;
    // Failed with `error`; implicit so that `return someError;` reads plainly.
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    const Error& error() const {
        assert(!ok());
        return *error_;
    }

  private:
    std::optional<Error> error_;
};

}  // namespace ulvo
