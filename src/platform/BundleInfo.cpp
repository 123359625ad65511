/*
 * Loads the bundle's property list into an immutable dictionary and finds where the list and the
 * resources live. Each lookup tries an environment variable first, then the folder beside the
 * executable, then a build-time default.
 */
#include "platform/BundleInfo.h"

#include <cstdlib>

#include "base/Plist.h"
#include "platform/Files.h"

#ifndef ULVO_RESOURCES_DIR
// Both defaults can be set at build time; the installed one is taken relative to the executable's
// folder.
#define ULVO_RESOURCES_DIR "resources"
#endif
#ifndef ULVO_INSTALLED_RESOURCES
#define ULVO_INSTALLED_RESOURCES "../share/ulvo"
#endif

namespace ulvo {

BundleInfo::BundleInfo(Value dictionary) : dictionary_(std::move(dictionary)) {}

Expected<BundleInfo> BundleInfo::load(const std::filesystem::path& path) {
    auto bytes = files::read(path);
    // Read errors pass through unchanged, while decode and root-type errors are prefixed with the
    // path.
    if (!bytes.hasValue()) return bytes.error();
    auto decoded = plist::decode(bytes.value());
    if (!decoded.hasValue()) {
        return Error{errordomain::kPlist, 0, path.string() + ": " + decoded.error().message};
    }
    if (!decoded.value().isDictionary()) {
        return Error{errordomain::kPlist, 0, path.string() + ": root is not a dictionary"};
    }
    BundleInfo info(std::move(decoded).value());
    // Set only here, so a BundleInfo made directly from a Value has an empty directory.
    info.directory_ = path.parent_path();
    return info;
}

std::filesystem::path BundleInfo::resourcesDirectory() {
    if (const char* dir = std::getenv("ULVO_RESOURCES"); dir && *dir) return dir;
    // An installed program finds its resources relative to itself, so the
    // prefix can be anywhere (a package, a DESTDIR staging folder, ~/.local);
    // a program run from its build falls back to the source tree's.
    std::error_code ec;
    // A failed read sets ec and skips the installed lookup entirely.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto installed = self.parent_path() / ULVO_INSTALLED_RESOURCES;
        // The installed folder counts only if it holds an Info.plist; a failing check returns
        // false and falls through to the source tree.
        if (std::filesystem::is_regular_file(installed / "Info.plist", ec)) {
            // Folds the "..": /usr/bin/../share/ulvo becomes /usr/share/ulvo.
            return installed.lexically_normal();
        }
    }
    return ULVO_RESOURCES_DIR;
}

std::filesystem::path BundleInfo::locate(const std::filesystem::path& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    if (const char* path = std::getenv("ULVO_INFO_PLIST"); path && *path) return path;
    return resourcesDirectory() / "Info.plist";
}

std::string BundleInfo::string(std::string_view key, std::string_view fallback) const {
    return dictionary_[key].stringOr(fallback);
}

}  // namespace ulvo
