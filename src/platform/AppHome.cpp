/*
 * Builds the storage root from a given path, or from XDG_DATA_HOME, then HOME, then the current
 * folder; empty variables count as unset.
 */
#include "platform/AppHome.h"

#include <cstdlib>

namespace ulvo {

AppHome::AppHome(std::filesystem::path root) : root_(std::move(root)) {}

AppHome AppHome::defaultHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return AppHome(std::filesystem::path(data) / "ulvo");
    }
    const char* home = std::getenv("HOME");
    return AppHome(std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "ulvo");
}

}  // namespace ulvo
