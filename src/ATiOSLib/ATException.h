// The errors the XITI tag raises at its API: a name and a fixed reason text.
#pragma once

#include <stdexcept>
#include <string>

namespace ulvo {

inline constexpr const char* kNSInternalInconsistencyException = "NSInternalInconsistencyException";

class ATException : public std::runtime_error {
  public:
    ATException(std::string name, std::string reason);
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string name_;
    std::string reason_;
};

}  // namespace ulvo
