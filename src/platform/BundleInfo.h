// The bundle's information dictionary (resources/Info.plist): versions,
// identifiers, hosts, service endpoints and keys. Immutable once loaded.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Expected.h"
#include "base/Value.h"

namespace ulvo {

class BundleInfo {
  public:
    // Keys every part of the program reads.
    static constexpr std::string_view kShortVersion = "CFBundleShortVersionString";
    static constexpr std::string_view kBundleVersion = "CFBundleVersion";
    static constexpr std::string_view kIdentifier = "CFBundleIdentifier";

    explicit BundleInfo(Value dictionary);
    // Reads an XML or binary property list with a dictionary root.
    static Expected<BundleInfo> load(const std::filesystem::path& path);
    // The Info.plist to use: `explicitPath` when given, else $ULVO_INFO_PLIST,
    // else the one in the installed or source resources folder.
    static std::filesystem::path locate(const std::filesystem::path& explicitPath = {});
    // The resources folder (images, demo site, the sample configuration):
    // $ULVO_RESOURCES, else the installed one beside the executable
    // (<bindir>/../share/ulvo), else the source tree's.
    static std::filesystem::path resourcesDirectory();

    Value objectForKey(std::string_view key) const { return dictionary_[key]; }
    std::string string(std::string_view key, std::string_view fallback = {}) const;
    // The application identifier (CFBundleIdentifier, else the app's own):
    // it names the preferences file, the desktop entry and the window's
    // application id.
    std::string identifier() const { return string(kIdentifier, kDefaultIdentifier); }
    static constexpr std::string_view kDefaultIdentifier = "no.ulvo.weather";
    const Value& dictionary() const { return dictionary_; }
    // Folder the plist was read from (for resources named relative to it).
    const std::filesystem::path& directory() const { return directory_; }

  private:
    Value dictionary_;
    std::filesystem::path directory_;
};

}  // namespace ulvo
