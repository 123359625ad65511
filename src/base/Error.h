// An error as data: a domain, a code and a readable message. Failures travel
// as values through completions and results; nothing here throws.
#pragma once

#include <string>

namespace ulvo {

struct Error {
    std::string domain;
    long code = 0;
    std::string message;

    // "domain code: message", for logs and one-line command errors.
    std::string describe() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// Error domains used across the program.
namespace errordomain {
inline constexpr const char* kUrl = "NSURLErrorDomain";  // transport failures
inline constexpr const char* kJson = "JSONErrorDomain";
inline constexpr const char* kPlist = "PlistErrorDomain";
inline constexpr const char* kFile = "FileErrorDomain";
}  // namespace errordomain

// Transport error codes, as the platform's URL loading system numbers them.
namespace urlerror {
inline constexpr long kUnknown = -1;
inline constexpr long kCancelled = -999;
inline constexpr long kBadUrl = -1000;
inline constexpr long kTimedOut = -1001;
inline constexpr long kUnsupportedUrl = -1002;
inline constexpr long kCannotFindHost = -1003;
inline constexpr long kCannotConnectToHost = -1004;
inline constexpr long kNetworkConnectionLost = -1005;
inline constexpr long kNotConnectedToInternet = -1009;
inline constexpr long kBadServerResponse = -1011;
inline constexpr long kCannotDecodeContentData = -1016;
inline constexpr long kSecureConnectionFailed = -1200;
}  // namespace urlerror

}  // namespace ulvo
