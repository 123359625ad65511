// Argument handling shared by every ulvoctl command: options with values,
// flags, positional words, and the errors that map to exit codes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/CurlHttpClient.h"

namespace ulvo::tool {

// Exit codes.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// A usage error: wrong words or options. Exits 2 with the message.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A failure of the command itself. Exits 1 with the message.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Arguments {
  public:
    // `valued` lists the options that take a value ("--port"); every other
    // "--x" is a flag. "--opt=value" works too. Repeated options keep all.
    Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valued);

    const std::vector<std::string>& positional() const { return positional_; }
    std::optional<std::string> option(const std::string& name) const;
    std::vector<std::string> options(const std::string& name) const;
    bool flag(const std::string& name) const;
    // Fails with a usage error naming any option not in `known`.
    void allowOnly(const std::vector<std::string>& known) const;
    // The positional word at `index`, or a usage error naming `what`.
    const std::string& require(std::size_t index, const std::string& what) const;

  private:
    std::vector<std::string> positional_;
    std::multimap<std::string, std::string> options_;
    std::vector<std::string> flags_;
};

// The platform a command runs on: the app home (--home), the bundle
// information (--info-plist), the system clock, the real HTTP client and a
// headless main queue. Installed as the current platform.
class ToolPlatform {
  public:
    enum class Access {
        ReadWrite,
        // A command that only looks: files it cannot read stay where they
        // are (the app moves them aside).
        ReadOnly,
    };
    explicit ToolPlatform(const Arguments& arguments, Access access = Access::ReadWrite);
    ~ToolPlatform();
    Platform& platform() { return *platform_; }
    // Waits until every HTTP request in flight has completed.
    void waitForNetwork();

  private:
    std::shared_ptr<CurlHttpClient> http_;
    std::shared_ptr<Platform> platform_;
};

// Options every command takes.
inline const std::vector<std::string> kCommonValued = {"--home", "--info-plist"};
inline const std::vector<std::string> kCommonFlags = {"--help"};

}  // namespace ulvo::tool
