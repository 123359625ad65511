// Small file helpers. Every write that replaces content is atomic: write a
// temporary file beside the target, flush it to disk, rename it over the
// target, then sync the folder, so a crash leaves the old or the new file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Expected.h"

namespace ulvo::files {

// The whole file, or an error (domain errordomain::kFile, code errno).
Expected<std::string> read(const std::filesystem::path& path);

// Replaces the file's content atomically, creating parent folders.
// Returns an empty error message on success.
std::optional<Error> writeAtomically(const std::filesystem::path& path, std::string_view bytes);

// Moves a damaged file out of the way to "<name>.corrupt-<unix time>" and
// returns the new path (nullopt when it could not be moved).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path);

}  // namespace ulvo::files
