// Writes the favourites file off the main thread, so that a change never
// waits for the disk: the newest list handed in is written (an atomic
// replace, synced) by a worker thread; lists handed in while a write runs
// fold into one next write, so only the latest reaches the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/LatestTaskWorker.h"

namespace ulvo {

class WZFavoritesWriter {
  public:
    explicit WZFavoritesWriter(std::filesystem::path path);
    // Waits for the last write.
    ~WZFavoritesWriter();
    WZFavoritesWriter(const WZFavoritesWriter&) = delete;
    WZFavoritesWriter& operator=(const WZFavoritesWriter&) = delete;

    // The file's bytes for a list: property-list XML, written directly for
    // the usual records (dictionaries of texts), else by the property-list
    // encoder; nullopt when the list cannot be encoded.
    static std::optional<std::string> encode(const Array& favorites);

    // Called from the owner's thread only (the main thread).
    void save(Array favorites);
    // Waits until every list handed in is on disk. False when the newest
    // write failed (it logged "failed to save favorites ..." with the list).
    bool flush();

  private:
    const std::filesystem::path path_;
    LatestTaskWorker worker_;
};

}  // namespace ulvo
