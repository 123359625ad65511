// The user-defaults store: small persistent settings under fixed keys.
//
// Backed by a property-list file (a dictionary). synchronize() writes the
// stored values when they changed: the file is replaced on the caller's
// thread, so what synchronize() returned from survives a crash of the
// process; the sync to disk follows on a writer thread (ImmediateFileWriter).
// Reads always see the latest values.
// Registered defaults live in memory only: they answer reads for keys that
// hold no stored value and are never written to the file.
// Thread-safe: every operation may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/ImmediateFileWriter.h"

namespace ulvo {

class UserDefaults {
  public:
    // What becomes of a file that cannot be decoded.
    enum class Unreadable {
        // Moved aside with a logged warning (files::moveAside); the store
        // starts empty. What the app does.
        MoveAside,
        // Left where it is; the store starts empty, unreadableError() tells
        // why, and no write replaces the file. For tools that only look.
        Keep,
    };

    // Reads `file` when it exists.
    explicit UserDefaults(std::filesystem::path file,
                          Unreadable unreadable = Unreadable::MoveAside);
    // Writes pending changes and waits for the writer.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else absent.
    Value objectForKey(std::string_view key) const EXCLUDES(mutex_);
    // Stores a value; an absent value removes the key. A value with no
    // property-list form (a null inside) is refused with a log line.
    void setObject(const Value& value, std::string_view key) EXCLUDES(mutex_);
    void removeObjectForKey(std::string_view key) EXCLUDES(mutex_);
    // Adds registration defaults (merged key by key into earlier ones).
    void registerDefaults(const Dictionary& defaults) EXCLUDES(mutex_);
    // Writes the stored values to the file when they changed; when it
    // returns, the file holds them (the sync to disk may still follow). A
    // write that fails is logged and tried again by the next call.
    void synchronize() EXCLUDES(writeOrder_, mutex_);
    // Writes pending changes and waits until the file is on disk. Returns
    // false (and logs) when the file could not be written.
    bool flush() EXCLUDES(writeOrder_, mutex_);
    // Why the file found at construction could not be read (when it was
    // kept where it is); nullopt when it was read or absent.
    const std::optional<Error>& unreadableError() const { return unreadableError_; }

    // Convenience reads with the platform's conversions.
    std::optional<std::string> stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // Stored values only (what the file holds, plus unsynchronised changes).
    Dictionary storedValues() const EXCLUDES(mutex_);
    // Registered defaults overlaid with stored values.
    Dictionary dictionaryRepresentation() const EXCLUDES(mutex_);
    const std::filesystem::path& file() const { return file_; }

  private:
    // Writes the stored values when they changed; false when that failed.
    bool writeIfChanged() EXCLUDES(writeOrder_, mutex_);
    // Writes the values; false when it failed.
    bool write(const Dictionary& values) REQUIRES(writeOrder_);

    const std::filesystem::path file_;
    std::optional<Error> unreadableError_;
    mutable Mutex mutex_;
    Dictionary stored_ GUARDED_BY(mutex_);
    Dictionary registered_ GUARDED_BY(mutex_);
    bool dirty_ GUARDED_BY(mutex_) = false;  // changed since the last write
    // Held from taking the values to the end of their write, so that writes
    // reach the file in the order of the changes they carry. Taken before
    // mutex_ (held only to take the values) and the writer's own lock.
    Mutex writeOrder_ ACQUIRED_BEFORE(mutex_);
    ImmediateFileWriter writer_;
};

}  // namespace ulvo
