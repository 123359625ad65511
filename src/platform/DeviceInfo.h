// What the operating system says about the device and the running app:
// locale, machine, system, screen, vendor identifier, application state.
// Implementations are thread-safe.
#pragma once

#include <string>

namespace ulvo {

// The main screen in points; pixels are points times scale.
struct ScreenSize {
    double width = 0;
    double height = 0;
    double scale = 1;
};

enum class ApplicationState { Active, Inactive, Background };

class DeviceInfo {
  public:
    virtual ~DeviceInfo() = default;

    // The user's locale, such as "nb_NO" (no encoding or modifier).
    virtual std::string localeIdentifier() const = 0;
    // The hardware machine name, as uname reports it ("x86_64", "aarch64").
    virtual std::string machineName() const = 0;
    virtual std::string systemName() const = 0;
    virtual std::string systemVersion() const = 0;
    virtual ScreenSize screenSize() const = 0;
    // A UUID string, the same for every app of one vendor on this device.
    virtual std::string identifierForVendor() const = 0;
    virtual ApplicationState applicationState() const = 0;
};

}  // namespace ulvo
