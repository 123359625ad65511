/*
 * Keeps offline hits in an SQLite table through one connection per ATDbHelper, opened lazily.
 * openLocked() copies a template when the file is missing and opens the file. When
 * prepareConnection() reports damage, it moves the file aside, deletes the -wal and -shm
 * companions and opens a fresh file. Each public method takes mutex_ and reaches the connection
 * through connection(). It then reuses a kept statement, which StatementUse resets, or prepares a
 * one-off Statement that is freed at scope exit. Write failures throw ATException through raise();
 * failed counts and reads fall back to 0, nullopt or an empty list.
 */
#include "ATiOSLib/ATDbHelper.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "ATiOSLib/ATException.h"
#include "ATiOSLib/SqliteLibrary.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

// SQLite once a connection exists: the library is loaded by then.
const SqliteLibrary& sqlite() {
    // No null check here. prepare() and raise() test db before calling this, so a failed open
    // never reaches it.
    return *SqliteLibrary::get();
}

// Patterns for raise(): "{}" receives SQLite's error message for the connection, or "no database".
constexpr const char* kCreateAddStatement = "Error while creating add statement. '{}'";
constexpr const char* kInserting = "Error while inserting data. '{}'";
constexpr const char* kCreateDeleteStatement = "Error while creating delete statement. '{}'";
constexpr const char* kDeleting = "Error while deleting. '{}'";
constexpr const char* kCreateUpdateStatement = "Error while creating update statement. '{}'";
constexpr const char* kUpdating = "Error while updating. '{}'";

// Deleters that let unique_ptr close connections and finalize statements through the loaded
// library, so early returns and throws release them.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite().close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite().finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Resets a kept statement (and its bindings) when a use of it ends.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    // The statement is reset and its bindings cleared, so the next use of a kept statement starts
    // fresh with no text left bound. This also runs while raise() unwinds mid-use.
    ~StatementUse() {
        sqlite().reset(statement_);
        sqlite().clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* statement_;
};

// fmt::runtime is needed because the pattern is a runtime pointer, not a compile-time format
// string.
[[noreturn]] void raise(const char* pattern, sqlite3* db) {
    throw ATException(kNSInternalInconsistencyException,
                      fmt::format(fmt::runtime(pattern), db ? sqlite().errmsg(db) : "no database"));
}

Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // A null db, from a failed open, also gives nullptr, so callers treat it like a failed
    // prepare.
    if (!db || sqlite().prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // Any statement left behind despite the failure is finalized rather than kept.
        if (statement) sqlite().finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool isDamage(int code) {
    // Extended result codes keep the primary code in the low byte. Masking maps, for example, an
    // extended corrupt code back to SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Makes the connection ready: WAL journal (a crash never tears a
// transaction), the table, and a quick integrity check. Returns a
// description of the damage when the file is not a sound database.
std::optional<std::string> prepareConnection(sqlite3* db) {
    // Waits up to 5000 ms on another connection's lock before a statement gives up busy.
    sqlite().busy_timeout(db, 5000);
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA quick_check",
          "CREATE TABLE IF NOT EXISTS Hits (id INTEGER PRIMARY KEY, date REAL, hit TEXT)"}) {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite().prepare_v2(db, sql, -1, &raw, nullptr);
        // Owning the statement straight away finalizes it on every path, including the early
        // returns for damage.
        const Statement statement(raw);
        if (code == SQLITE_OK) code = sqlite().step(raw);
        // Only NOTADB and CORRUPT count as damage. Other failures, such as busy or a failed
        // CREATE, are not reported from here.
        if (isDamage(code)) return std::string(sqlite().errmsg(db));
        if (code == SQLITE_ROW && std::string_view(sql) == "PRAGMA quick_check") {
            const auto* text = reinterpret_cast<const char*>(sqlite().column_text(raw, 0));
            // quick_check answers a single row "ok" when the file is sound. Otherwise its first
            // row describes the problem and becomes the damage text.
            if (!text || std::string_view(text) != "ok") {
                return std::string(text ? text : "integrity check failed");
            }
        }
    }
    return std::nullopt;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    // The column is read as a blob with its byte count, so embedded NUL bytes are kept. NULL or
    // empty columns give an empty string.
    const auto* text = static_cast<const char*>(sqlite().column_blob(statement, column));
    const int length = sqlite().column_bytes(statement, column);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// The statements are declared after db, so they are destroyed first and finalized before the
// connection closes.
struct ATDbHelper::Connection {
    Database db;
    Statement insert;
    Statement deleteAll;
};

ATDbHelper::ATDbHelper(std::filesystem::path file, std::filesystem::path templateFile)
    : file_(std::move(file)), templateFile_(std::move(templateFile)) {}

ATDbHelper::~ATDbHelper() = default;

bool ATDbHelper::addSkipBackupAttributeToItemAtURL(const std::filesystem::path& file) {
    std::error_code ec;
    // No backup attribute is set on this platform, so success means only that the file exists. The
    // error_code keeps exists() from throwing.
    if (std::filesystem::exists(file, ec)) return true;
    Log::format("Error excluding {} from backup {}", file.filename().string(),
                "The file does not exist.");
    return false;
}

void ATDbHelper::initDatabase() {
    const MutexLock lock(mutex_);
    openLocked();
}

void ATDbHelper::openLocked() {
    // Once a Connection exists, even one whose db is null after a failed open, opening is never
    // retried. Later operations then raise or return their defaults.
    if (connection_) return;
    std::error_code ec;
    // Errors land in ec and are not checked; a directory that cannot be made leaves the open below
    // to fail.
    std::filesystem::create_directories(file_.parent_path(), ec);
    // The template is copied only when the target is missing and the template path is non-empty
    // and exists. A failed copy falls through to the open, which creates an empty file.
    if (!std::filesystem::exists(file_, ec) && !templateFile_.empty() &&
        std::filesystem::exists(templateFile_, ec)) {
        if (std::filesystem::copy_file(templateFile_, file_, ec)) {
            addSkipBackupAttributeToItemAtURL(file_);
        }
    }

    const auto open = [this] {
        const SqliteLibrary* const library = SqliteLibrary::get();
        // With no library loaded, a null Database is returned and handled like a failed open.
        if (!library) return Database();
        sqlite3* raw = nullptr;
        // Success is judged only by the handle, not by the return code.
        library->open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        return Database(raw);
    };
    Database db = open();
    if (db) {
        if (const auto damage = prepareConnection(db.get())) {
            // The connection is closed before the file is moved, so the move and the companion
            // removal act on a file no handle holds.
            db.reset();
            const auto aside = files::moveAside(file_);
            // The damaged file's -wal and -shm companions are removed, so the fresh database does
            // not pick up their contents.
            for (const char* suffix : {"-wal", "-shm"}) {
                auto companion = file_;
                companion += suffix;
                std::filesystem::remove(companion, ec);
            }
            Log::format(
                "ATDbHelper: warning: {} is not a sound database ({}); moved to {}, "
                "starting empty",
                file_.string(), *damage, aside ? aside->string() : std::string("(could not move)"));
            db = open();
            // Damage on the second try is not acted on; the fresh file is used as it is.
            if (db) prepareConnection(db.get());
        }
    }
    // A file made by the open itself is kept out of backups too.
    if (db) addSkipBackupAttributeToItemAtURL(file_);
    // db may be null here. The Connection then records that opening was tried.
    connection_ = std::make_unique<Connection>();
    connection_->db = std::move(db);
}

ATDbHelper::Connection& ATDbHelper::connection() {
    // The caller holds mutex_. The returned reference is never null, though its db may be.
    openLocked();
    return *connection_;
}

void ATDbHelper::saveOfflineHit(std::string_view hit) {
    const MutexLock lock(mutex_);
    Connection& c = connection();
    // Prepared on the first insert and kept in the Connection for later calls.
    if (!c.insert) c.insert = prepare(c.db.get(), "insert into Hits(hit) Values(?)");
    if (!c.insert) raise(kCreateAddStatement, c.db.get());
    const StatementUse use(c.insert.get());
    // SQLITE_TRANSIENT makes SQLite copy the bytes. The explicit length means hit need not be
    // NUL-terminated.
    sqlite().bind_text(c.insert.get(), 1, hit.data(), static_cast<int>(hit.size()),
                       SQLITE_TRANSIENT);
    // On failure the raise unwinds through StatementUse, which still resets the kept statement.
    if (sqlite().step(c.insert.get()) != SQLITE_DONE) raise(kInserting, c.db.get());
}

void ATDbHelper::deleteHitsFromDatabase() {
    const MutexLock lock(mutex_);
    deleteAllLocked();
}

void ATDbHelper::deleteAllLocked() {
    Connection& c = connection();
    if (!c.deleteAll) c.deleteAll = prepare(c.db.get(), "delete from Hits");
    if (!c.deleteAll) raise(kCreateDeleteStatement, c.db.get());
    const StatementUse use(c.deleteAll.get());
    if (sqlite().step(c.deleteAll.get()) != SQLITE_DONE) raise(kDeleting, c.db.get());
}

// Each call prepares and frees its own statement, so the SQL may be built at run time, as in the
// formatted deletes and updates.
void ATDbHelper::execute(const std::string& sql, const char* prepareError, const char* stepError) {
    sqlite3* db = connection().db.get();
    const Statement statement = prepare(db, sql);
    if (!statement) raise(prepareError, db);
    if (sqlite().step(statement.get()) != SQLITE_DONE) raise(stepError, db);
}

int ATDbHelper::queryInt(const std::string& sql) {
    const Statement statement = prepare(connection().db.get(), sql);
    // A failed prepare or no row gives 0. MIN(id) on an empty table yields a NULL row, which
    // column_int also reads as 0.
    if (!statement || sqlite().step(statement.get()) != SQLITE_ROW) return 0;
    return sqlite().column_int(statement.get(), 0);
}

void ATDbHelper::deleteHitsOffline(int count) {
    // Counted and deleted under one hold of the lock: a row saved in between
    // is not among those deleted.
    const MutexLock lock(mutex_);
    const int rows = queryInt("select count(*) from Hits");
    // Rows are deleted by an id threshold, not by a row count, so the count oldest go only while
    // ids run from 1 without gaps. Example: ids 1..10 and count 3 delete ids 1-3 and shift ids
    // 4..10 down to 1..7.
    if (rows > 0 && count < rows) {
        // One transaction, so the rows are never left deleted but not
        // renumbered.
        execute("BEGIN IMMEDIATE", kCreateDeleteStatement, kDeleting);
        try {
            execute(fmt::format("delete from Hits where id<={}", count), kCreateDeleteStatement,
                    kDeleting);
            // With a count below 1 the shift is skipped.
            if (count >= 1) {
                execute(fmt::format("update Hits set id=id-{}", count), kCreateUpdateStatement,
                        kUpdating);
            }
            execute("COMMIT", kCreateUpdateStatement, kUpdating);
        } catch (...) {
            // exec returns a code instead of throwing, so a failed ROLLBACK cannot replace the
            // original exception, which is rethrown.
            sqlite().exec(connection().db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return;
    }
    // Reached when the table is empty (or unreadable, giving 0) or when count covers every row.
    // Example: count 5 with 5 rows clears the table. A negative count on an empty table does
    // nothing.
    if (count >= rows) deleteAllLocked();
}

int ATDbHelper::getNbHitsOffline() {
    const MutexLock lock(mutex_);
    return queryInt("select count(*) from Hits");
}

void ATDbHelper::updateId(int count) {
    // A count below 1 returns before taking the lock.
    if (count < 1) return;
    const MutexLock lock(mutex_);
    // A single statement, so SQLite applies it to all rows or to none.
    execute(fmt::format("update Hits set id=id-{}", count), kCreateUpdateStatement, kUpdating);
}

int ATDbHelper::getMinId() {
    const MutexLock lock(mutex_);
    return queryInt("select MIN(id) from Hits");
}

std::vector<ATHit> ATDbHelper::readAllHits() {
    const MutexLock lock(mutex_);
    std::vector<ATHit> hits;
    const Statement statement = prepare(connection().db.get(), "select * from Hits");
    if (!statement) return hits;
    // Any step result other than a row ends the loop, so an error mid-scan returns the rows read
    // so far.
    while (sqlite().step(statement.get()) == SQLITE_ROW) {
        ATHit hit;
        // Column 0 is the id and column 2 the hit text. The date column is not read, so hitDate
        // stays empty.
        hit.hitId = sqlite().column_int(statement.get(), 0);
        hit.hitUrl = columnText(statement.get(), 2);
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::optional<Date> ATDbHelper::getDateFromHit(int index) {
    const MutexLock lock(mutex_);
    // index is compared with the row count, not with max(id).
    if (index > queryInt("select count(*) from Hits")) return std::nullopt;
    const Statement statement =
        prepare(connection().db.get(), fmt::format("select * from Hits where id={}", index));
    if (!statement || sqlite().step(statement.get()) != SQLITE_ROW) return std::nullopt;
    return dateFromHitText(columnText(statement.get(), 2));
}

std::optional<Date> ATDbHelper::dateFromHitText(std::string_view hit) {
    // The time is the text after the first "&olt=". Example: "...&olt=123.5&x=1" reads 123.5, and
    // parsing stops at the "&".
    constexpr std::string_view kMarker = "&olt=";
    const std::size_t at = hit.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view number = hit.substr(at + kMarker.size());
    double seconds = 0;
    // The fixed format accepts digits with an optional decimal point and no exponent; a leading
    // "+" is rejected.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds,
                                              std::chars_format::fixed);
    // No digits, a parse error (out of range included) or a non-finite value give nullopt.
    if (error != std::errc() || end == number.data() || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return Date{seconds};
}

void ATDbHelper::removeReplayedHit(const ATHit& hit) {
    const MutexLock lock(mutex_);
    sqlite3* db = connection().db.get();
    // run binds the id first when asked, then the text, and returns how many rows the statement
    // changed.
    const auto run = [&](const char* sql, bool withId) {
        const Statement statement = prepare(db, sql);
        if (!statement) raise(kCreateDeleteStatement, db);
        int index = 1;
        if (withId) sqlite().bind_int(statement.get(), index++, hit.hitId);
        sqlite().bind_text(statement.get(), index, hit.hitUrl.data(),
                           static_cast<int>(hit.hitUrl.size()), SQLITE_STATIC);
        if (sqlite().step(statement.get()) != SQLITE_DONE) raise(kDeleting, db);
        return sqlite().changes(db);
    };
    // The id match also checks the text, so an id that now holds a different hit after renumbering
    // is left alone.
    if (run("delete from Hits where id=? and hit=?", true) > 0) return;
    // Falls back to the smallest id holding this text. If no row matches, nothing changes and
    // nothing is raised.
    run("delete from Hits where id=(select min(id) from Hits where hit=?)", false);
}

void ATDbHelper::renumberHits() {
    const MutexLock lock(mutex_);
    const Statement extent = prepare(connection().db.get(), "select count(*), max(id) from Hits");
    if (!extent || sqlite().step(extent.get()) != SQLITE_ROW) return;
    // count(*) equal to max(id) is taken to mean there are no gaps. Example: ids 1,2,3 give 3 and
    // 3, so nothing moves. An empty table gives 0 and NULL read as 0, and is skipped too.
    if (sqlite().column_int(extent.get(), 0) == sqlite().column_int(extent.get(), 1)) return;

    std::vector<int> ids;
    const Statement select = prepare(connection().db.get(), "select id from Hits order by id");
    if (!select) return;
    // Every id is read before any update, so the select never steps over rows being changed.
    while (sqlite().step(select.get()) == SQLITE_ROW)
        ids.push_back(sqlite().column_int(select.get(), 0));

    sqlite3* db = connection().db.get();
    // Prepared before BEGIN, so a failed prepare raises with no transaction to roll back.
    const Statement move = prepare(db, "update Hits set id=? where id=?");
    if (!move) raise(kCreateUpdateStatement, db);
    execute("BEGIN IMMEDIATE", kCreateUpdateStatement, kUpdating);
    try {
        // In ascending order each new number is free: the rows below it have
        // already moved to smaller ones.
        for (std::size_t rank = 0; rank < ids.size(); ++rank) {
            // Example: ids 2,5,9 become 2→1, 5→2, 9→3.
            const int target = static_cast<int>(rank) + 1;
            if (ids[rank] == target) continue;
            // StatementUse resets the kept move statement after each row so it can be bound again.
            const StatementUse use(move.get());
            sqlite().bind_int(move.get(), 1, target);
            sqlite().bind_int(move.get(), 2, ids[rank]);
            if (sqlite().step(move.get()) != SQLITE_DONE) raise(kUpdating, db);
        }
        execute("COMMIT", kCreateUpdateStatement, kUpdating);
    } catch (...) {
        sqlite().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace ulvo
