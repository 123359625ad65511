// The user-defaults store: small persistent settings under fixed keys.
//
// Backed by a property-list file (a dictionary). synchronize() hands the
// stored values to a writer thread of the store's own, which replaces the
// file atomically and durably, newest values last: callers, often on the
// main thread, never wait for the disk. Reads always see the latest values.
// A crash loses at most the hand-overs still being written, never the file.
// Registered defaults live in memory only: they answer reads for keys that
// hold no stored value and are never written to the file.
// Thread-safe: every operation may be called from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"
#include "platform/LatestTaskWorker.h"

namespace ulvo {

class UserDefaults {
  public:
    // Reads `file` when it exists. A file that cannot be decoded is moved
    // aside with a logged warning and the store starts empty.
    explicit UserDefaults(std::filesystem::path file);
    // Writes pending changes and waits for the writer.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else absent.
    Value objectForKey(std::string_view key) const;
    // Stores a value; an absent value removes the key. A value with no
    // property-list form (a null inside) is refused with a log line.
    void setObject(const Value& value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // Adds registration defaults (merged key by key into earlier ones).
    void registerDefaults(const Dictionary& defaults);
    // Has the stored values written to the file when they changed, in the
    // background; returns at once. A write that fails is logged.
    void synchronize();
    // Writes pending changes and waits until the file holds them. Returns
    // false (and logs) when the file could not be written.
    bool flush();

    // Convenience reads with the platform's conversions.
    std::optional<std::string> stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // Stored values only (what the file holds, plus unsynchronised changes).
    Dictionary storedValues() const;
    // Registered defaults overlaid with stored values.
    Dictionary dictionaryRepresentation() const;
    const std::filesystem::path& file() const { return file_; }

  private:
    // Writes the values stored at the time it runs; false when it failed.
    bool write();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    Dictionary stored_;
    Dictionary registered_;
    bool dirty_ = false;  // changed since the last hand-over
    // Last, so that it finishes its writes before the values go.
    LatestTaskWorker writer_;
};

}  // namespace ulvo
