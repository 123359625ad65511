// Writes one file so that each write has reached the kernel when the call
// returns: the temporary file is written and renamed over the file on the
// caller's thread, so a crash of the process right after loses nothing the
// caller was told is saved. The sync to disk, which guards against a power
// loss and is the slow part, follows on a thread of the writer's own; syncs
// asked for while one runs fold into one.
//
// Until that sync has run, a power loss (not a crash) may lose the latest
// write; file systems that order a replacing rename after its data (ext4's
// default) keep the old or the new content even then.
// Thread-safe: writes from several threads replace the file one at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/Mutex.h"
#include "base/Status.h"
#include "platform/LatestTaskWorker.h"

namespace ulvo {

class ImmediateFileWriter {
  public:
    explicit ImmediateFileWriter(std::filesystem::path path);
    // Waits for the last sync.
    ~ImmediateFileWriter();
    ImmediateFileWriter(const ImmediateFileWriter&) = delete;
    ImmediateFileWriter& operator=(const ImmediateFileWriter&) = delete;

    // Replaces the file's content (creating its folders).
    Status write(std::string_view bytes) EXCLUDES(mutex_);
    // Waits until the file as last written is on disk. False when the last
    // write failed or its sync did.
    bool flush() EXCLUDES(mutex_);

    const std::filesystem::path& path() const { return path_; }

  private:
    const std::filesystem::path path_;
    // Held across a write, so that writes replace the file one at a time.
    Mutex mutex_;
    bool lastWriteFailed_ GUARDED_BY(mutex_) = false;
    LatestTaskWorker syncer_;
};

}  // namespace ulvo
