// Writes the favourites file. save() returns once the file holds the list
// (replaced atomically on the caller's thread), so a change the star shows
// survives a crash of the process right after; the sync to disk follows on
// a writer thread (ImmediateFileWriter).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/ImmediateFileWriter.h"

namespace ulvo {

class WZFavoritesWriter {
  public:
    explicit WZFavoritesWriter(std::filesystem::path path);

    // The file's bytes for a list: property-list XML from the property-list
    // encoder, the one every plist the app writes goes through (a
    // hand-spelled copy saved under 1 ms per save of 1,000 places: not worth
    // a second encoder kept equal to it); nullopt when the list cannot be
    // encoded.
    static std::optional<std::string> encode(const Array& favorites);

    // Writes the list; false when that failed (it logged "failed to save
    // favorites ..." with the list).
    bool save(const Array& favorites);
    // Waits until the file is on disk. False when the newest write failed.
    bool flush();

  private:
    ImmediateFileWriter file_;
};

}  // namespace ulvo
