// Device information on Linux: uname for the machine, os-release for the
// system, the environment for the locale. A desktop has no fixed screen, so
// the screen size is a default (1920x1080 at scale 1) that the shell, or
// $ULVO_SCREEN ("WIDTHxHEIGHT" or "WIDTHxHEIGHT@SCALE"), can override.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Mutex.h"
#include "platform/DeviceInfo.h"

namespace ulvo {

class LinuxDeviceInfo final : public DeviceInfo {
  public:
    // `osRelease` is the os-release file to read (tests point it elsewhere).
    explicit LinuxDeviceInfo(std::filesystem::path osRelease = "/etc/os-release");

    std::string localeIdentifier() const override;
    std::string machineName() const override;
    std::string systemName() const override;
    std::string systemVersion() const override;
    ScreenSize screenSize() const override;
    std::string identifierForVendor() const override;
    ApplicationState applicationState() const override;

    void setScreenSize(ScreenSize size);
    void setApplicationState(ApplicationState state);

    // "nb_NO.UTF-8@euro" -> "nb_NO"; "C" and "POSIX" -> "en_US_POSIX".
    static std::string localeFromEnvironmentValue(std::string_view value);
    // "1280x800" or "2560x1600@2"; nullopt when it is neither.
    static std::optional<ScreenSize> parseScreenSize(std::string_view text);

  private:
    struct Release {
        std::string name;
        std::string version;
    };
    // Read once; the reference stays valid and unchanged.
    const Release& release() const EXCLUDES(mutex_);

    const std::filesystem::path osRelease_;
    mutable Mutex mutex_;
    mutable std::optional<Release> release_ GUARDED_BY(mutex_);
    ScreenSize screen_ GUARDED_BY(mutex_);
    ApplicationState state_ GUARDED_BY(mutex_) = ApplicationState::Active;
};

}  // namespace ulvo
