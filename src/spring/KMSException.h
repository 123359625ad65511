// The named errors of the Spring measurement SDK. Each carries a fixed name
// ("NoSuchElementException") and a reason text; what() is "name: reason".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ulvo {

class KMSException : public std::runtime_error {
  public:
    KMSException(std::string_view name, std::string_view reason);

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string name_;
    std::string reason_;
};

namespace kmserror {
inline constexpr std::string_view kNoSuchElement = "NoSuchElementException";
inline constexpr std::string_view kIllegalArgument = "IllegalArgumentException";
inline constexpr std::string_view kNullPointer = "NullPointerException";
inline constexpr std::string_view kInvalidKey = "InvalidKeyException";
inline constexpr std::string_view kUnsupportedObject = "UnsupportedObjectException";
// The buffer file exists but is not a buffer file (wrong format, unreadable).
inline constexpr std::string_view kInvalidBufferFile = "InvalidBufferFileException";
// A change could not be written to the buffer file; the buffer is unchanged.
inline constexpr std::string_view kIO = "IOException";
}  // namespace kmserror

}  // namespace ulvo
