// The bounded first-in-first-out store in which Spring keeps events while
// offline. Every change is written through to one file (a journal, see
// KMSBufferJournal.h for the format and the fsync policy) before the call
// returns, so buffered events survive restarts and a killed process.
//
// After a push the buffer holds at most `getSize()` + 1 entries: a push
// first drops the newest entry when it is the same as the new one, then the
// oldest entries while more than the capacity remain, then appends.
//
// Thread-safe: every operation holds the buffer's lock. One buffer object
// writes a file at a time; readEntries() may read it from anywhere.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Mutex.h"
#include "spring/KMSBufferJournal.h"
#include "spring/KMSComparator.h"

namespace ulvo {

class KMSPersistentRingBuffer {
  public:
    // The file's name inside the directory.
    static constexpr std::string_view kBufferFileName = "/.buffer.ser";

    // Capacity `size`; the file lives in `directoryName` under the library
    // directory (created when missing). Starts with the entries the file
    // holds. Raises InvalidBufferFileException when the file exists but
    // cannot be read at all.
    KMSPersistentRingBuffer(std::int32_t size, std::string_view directoryName,
                            std::shared_ptr<const KMSComparator> comparator,
                            const std::filesystem::path& libraryDirectory);
    KMSPersistentRingBuffer(const KMSPersistentRingBuffer&) = delete;
    KMSPersistentRingBuffer& operator=(const KMSPersistentRingBuffer&) = delete;

    // The number of entries.
    std::int32_t size() const EXCLUDES(mutex_);
    // The capacity.
    std::int32_t getSize() const EXCLUDES(mutex_);
    void setSize(std::int32_t size) EXCLUDES(mutex_);

    // Raises IllegalArgumentException "parameter o is null" for no entry,
    // IOException when the file cannot be written (the buffer is unchanged).
    bool push(KMSBufferEntry entry) EXCLUDES(mutex_);
    // The oldest entry. Raises NoSuchElementException "queue is empty".
    KMSBufferEntry peek() const EXCLUDES(mutex_);
    // Removes and returns the oldest entry. Raises NoSuchElementException.
    KMSBufferEntry pop();
    // Removes and returns the oldest entry only when the comparator counts
    // it the same as `entry` (always when `entry` is null or there is no
    // comparator); else removes nothing and returns nullptr.
    // Raises NoSuchElementException on an empty buffer.
    KMSBufferEntry pop(const KMSBufferEntry& entry) EXCLUDES(mutex_);
    // Whether the newest entry is the same as `entry` (false without a
    // comparator or entries).
    bool isLast(const KMSBufferEntry& entry) const EXCLUDES(mutex_);
    void clear() EXCLUDES(mutex_);

    // Rewrites the file compactly from the list.
    void writeBuffer() EXCLUDES(mutex_);
    // Reloads the list from the file.
    void readBuffer() EXCLUDES(mutex_);

    // The entries, oldest first.
    std::vector<KMSBufferEntry> entries() const EXCLUDES(mutex_);
    const std::filesystem::path& bufferFile() const { return bufferFile_; }

    // Adds an fdatasync to every change (durable across power loss).
    void setSyncEveryChange(bool sync) EXCLUDES(mutex_);
    // Journal growth that triggers compaction (default 1 MiB, or the
    // compacted size when larger).
    void setCompactionSlack(std::size_t bytes) EXCLUDES(mutex_);

    // The entries a buffer file holds, oldest first, without changing it.
    // Raises InvalidBufferFileException like the constructor.
    static std::vector<KMSBufferEntry> readEntries(const std::filesystem::path& file);
    // Writes a nested value to the log, one line per member.
    static void print(const Value& object, long level);
    static void print(const KMSBufferObject& object, long level);

  private:
    bool isLastLocked(const KMSBufferObject& entry) const REQUIRES(mutex_);
    void removeLeftoverTemporaryFiles() const;

    const std::shared_ptr<const KMSComparator> comparator_;
    std::filesystem::path bufferFile_;
    mutable Mutex mutex_;
    std::int32_t size_ GUARDED_BY(mutex_);
    std::deque<KMSBufferEntry> buffer_ GUARDED_BY(mutex_);
    std::unique_ptr<KMSBufferJournal> journal_ PT_GUARDED_BY(mutex_);
};

}  // namespace ulvo
