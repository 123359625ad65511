/*
 * Answers device questions from uname, the os-release file, the environment and the machine id.
 * The system name and version are read lazily on first request, cached under the mutex and then
 * returned by reference. Screen size starts from ULVO_SCREEN or the default and, like the
 * application state, can be changed later through setters guarded by the same mutex.
 */
#include "platform/linux/LinuxDeviceInfo.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>

#include "base/Digest.h"
#include "base/Uuid.h"
#include "platform/Files.h"

namespace ulvo {

namespace {

// An unset variable reads as empty, the same as one set to "".
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One os-release value: KEY=value, KEY="value" or KEY='value'.
std::string releaseValue(std::string_view text, std::string_view key) {
    // Scans line by line; the first line whose key matches exactly and is followed by '=' wins, so
    // NAME does not match PRETTY_NAME or NAME_X.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A line no longer than the key, such as a bare NAME, has no value and is skipped.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            continue;
        }
        std::string_view value = line.substr(key.size() + 1);
        // Quotes are stripped only when both ends carry the same one; 'x" stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number above zero; "0", "-1", "12px" and NaN all give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

LinuxDeviceInfo::LinuxDeviceInfo(std::filesystem::path osRelease)
    : osRelease_(std::move(osRelease)), screen_{1920, 1080, 1} {
    // An unset or malformed ULVO_SCREEN keeps the default.
    if (const auto size = parseScreenSize(environmentValue("ULVO_SCREEN"))) screen_ = *size;
}

std::string LinuxDeviceInfo::localeFromEnvironmentValue(std::string_view value) {
    // Cut at the first '.' or '@', so "de_DE@euro" gives de_DE and ".UTF-8" gives empty.
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty()) return {};
    if (value == "C" || value == "POSIX") return "en_US_POSIX";
    return std::string(value);
}

std::optional<ScreenSize> LinuxDeviceInfo::parseScreenSize(std::string_view text) {
    // For "2560x1600@2": times is 4, at is 9, width "2560", height "1600", scale "2"; without '@'
    // the scale is 1.
    const auto times = text.find('x');
    if (times == std::string_view::npos) return std::nullopt;
    const auto at = text.find('@', times);
    const auto width = parseNumber(text.substr(0, times));
    const auto height = parseNumber(text.substr(
        times + 1, at == std::string_view::npos ? std::string_view::npos : at - times - 1));
    const auto scale =
        at == std::string_view::npos ? std::optional<double>(1) : parseNumber(text.substr(at + 1));
    if (!width || !height || !scale) return std::nullopt;
    return ScreenSize{*width, *height, *scale};
}

std::string LinuxDeviceInfo::localeIdentifier() const {
    // The variables in the order the C library gives them precedence.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environmentValue(name);
        // The first non-empty variable decides, even when it maps to an empty identifier.
        if (!value.empty()) return localeFromEnvironmentValue(value);
    }
    return "en_US_POSIX";
}

std::string LinuxDeviceInfo::machineName() const {
    utsname names{};
    // Empty when uname fails.
    if (uname(&names) != 0) return {};
    return names.machine;
}

const LinuxDeviceInfo::Release& LinuxDeviceInfo::release() const {
    const MutexLock lock(mutex_);
    // Built on the first call only; later calls return the same cached value, which is never
    // changed.
    if (!release_) {
        Release release;
        if (const auto text = files::read(osRelease_); text.hasValue()) {
            release.name = releaseValue(text.value(), "NAME");
            release.version = releaseValue(text.value(), "VERSION_ID");
        }
        utsname names{};
        if (uname(&names) == 0) {
            // Missing os-release values fall back to the kernel's own name and release string.
            if (release.name.empty()) release.name = names.sysname;
            if (release.version.empty()) release.version = names.release;
        }
        release_ = std::move(release);
    }
    return *release_;
}

std::string LinuxDeviceInfo::systemName() const {
    return release().name;
}

std::string LinuxDeviceInfo::systemVersion() const {
    return release().version;
}

ScreenSize LinuxDeviceInfo::screenSize() const {
    const MutexLock lock(mutex_);
    return screen_;
}

std::string LinuxDeviceInfo::identifierForVendor() const {
    // Derived from the machine id (never sent as is), shaped as a UUID.
    std::string machineId;
    // The file's text is hashed as read, trailing newline included; when it cannot be read only
    // the prefix is hashed.
    if (const auto text = files::read("/etc/machine-id"); text.hasValue()) machineId = text.value();
    return uuidText(md5("ulvo-vendor:" + machineId));
}

ApplicationState LinuxDeviceInfo::applicationState() const {
    const MutexLock lock(mutex_);
    return state_;
}

void LinuxDeviceInfo::setScreenSize(ScreenSize size) {
    const MutexLock lock(mutex_);
    screen_ = size;
}

void LinuxDeviceInfo::setApplicationState(ApplicationState state) {
    const MutexLock lock(mutex_);
    state_ = state;
}

}  // namespace ulvo
