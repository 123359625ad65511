// The offline hit store: the table "Hits" of the SQLite database
// "ATInternet.sqlite" (id, a column kept for the template, hit).
//
// One connection per store, opened on first use and kept open; the insert
// and delete-all statements are prepared once. Every operation is
// serialised on the store's own mutex, so it may be called from any thread.
// Writes that fail raise ATException with the store's fixed texts; count and
// read queries that cannot run give 0, no rows or nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ATiOSLib/ATHit.h"
#include "base/Mutex.h"
#include "base/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ulvo {

class Platform;

class ATDbHelper {
  public:
    // The store of the platform's app home: "ATInternet.sqlite" under
    // Library/Application Support, with the bundle's template when it ships
    // one.
    static std::shared_ptr<ATDbHelper> shared(Platform& platform);

    // `templateFile` is copied to `file` when the file is missing and the
    // template exists; otherwise the table is created.
    explicit ATDbHelper(std::filesystem::path file, std::filesystem::path templateFile = {});
    ~ATDbHelper();
    ATDbHelper(const ATDbHelper&) = delete;
    ATDbHelper& operator=(const ATDbHelper&) = delete;

    // Prepares the file and opens the connection (done by every operation
    // when needed). A file that is not a readable database is moved aside
    // with a logged warning and a fresh one is made.
    void initDatabase() EXCLUDES(mutex_);
    // Marks the file as not to be backed up. Linux desktops have no such
    // mark; true when the file exists.
    static bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& file);

    // Appends a row with the hit.
    void saveOfflineHit(std::string_view hit) EXCLUDES(mutex_);
    void deleteHitsFromDatabase() EXCLUDES(mutex_);
    // Deletes the `count` oldest rows and numbers the rest from 1; deletes
    // every row when `count` is at least their number.
    void deleteHitsOffline(int count) EXCLUDES(mutex_);
    int getNbHitsOffline() EXCLUDES(mutex_);
    // Shifts every id down by `count` (when at least 1).
    void updateId(int count) EXCLUDES(mutex_);
    int getMinId() EXCLUDES(mutex_);
    // Every row, in the table's order.
    std::vector<ATHit> readAllHits() EXCLUDES(mutex_);
    // The first-attempt time ("&olt=") of the row with that id.
    std::optional<Date> getDateFromHit(int index) EXCLUDES(mutex_);
    // Deletes the row that holds this replayed hit: by id when the id still
    // holds it, else the oldest row with its text (ids may have been
    // renumbered meanwhile). No row holding it is not an error.
    void removeReplayedHit(const ATHit& hit) EXCLUDES(mutex_);
    // Numbers the rows 1..N again, in their order, when removals left gaps.
    void renumberHits() EXCLUDES(mutex_);

    const std::filesystem::path& file() const { return file_; }

    // The "&olt=" time of a hit text, when it has one.
    static std::optional<Date> dateFromHitText(std::string_view hit);

  private:
    struct Connection;
    void openLocked() REQUIRES(mutex_);
    Connection& connection() REQUIRES(mutex_);
    void deleteAllLocked() REQUIRES(mutex_);
    // Runs a statement that changes rows; raises with the texts given.
    void execute(const std::string& sql, const char* prepareError, const char* stepError)
        REQUIRES(mutex_);
    int queryInt(const std::string& sql) REQUIRES(mutex_);

    const std::filesystem::path file_;
    const std::filesystem::path templateFile_;
    Mutex mutex_;
    std::unique_ptr<Connection> connection_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
