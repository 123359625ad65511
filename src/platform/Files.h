// Small file helpers. Every write that replaces content is atomic: write a
// temporary file beside the target and rename it over the target, so a crash
// leaves the old or the new file; syncing it to disk makes the new one
// survive a power loss too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Expected.h"
#include "base/Status.h"

namespace ulvo::files {

// The whole file, or an error (domain errordomain::kFile, code errno).
Expected<std::string> read(const std::filesystem::path& path);

enum class Durability {
    // Data and rename are on disk when the write returns.
    Synced,
    // The write returns once the kernel holds the new file (a crash of the
    // process then loses nothing); syncToDisk() later makes it survive a
    // power loss.
    Later,
};

// Replaces the file's content atomically, creating parent folders.
Status writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                       Durability durability = Durability::Synced);

// Syncs the file and the folder entry naming it to disk.
Status syncToDisk(const std::filesystem::path& path);

// Moves a damaged file out of the way to "<name>.corrupt-<unix time>", or,
// when that name is taken, "<name>.corrupt-<unix time>-<n>" with the first
// free n: a set-aside copy never replaces an earlier one. Returns the new
// path (nullopt when it could not be moved).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path);

}  // namespace ulvo::files
