/*
 * Loads the SQLite shared library once per process and binds every function the offline store
 * calls into a table of pointers, which get() hands out.
 */
#include "ATiOSLib/SqliteLibrary.h"

#include <optional>
#include <string>

#include "base/DynamicLibrary.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

// The library's ABI name, unchanged across SQLite 3.
constexpr const char* kSoname = "libsqlite3.so.0";

std::optional<SqliteLibrary> load(std::string& error) {
    // Never closed: connections live until the process ends.
    const auto library = DynamicLibrary::open(kSoname, error);
    if (!library) return std::nullopt;
    const auto bind = [&library, &error](const char* name, auto& target) {
        return library->bind(name, target, error);
    };
    SqliteLibrary sqlite{};
    // Binding stops at the first missing symbol, whose failure is left in error; a library lacking
    // any one of them yields no table at all.
    const bool bound =
        bind("sqlite3_open_v2", sqlite.open_v2) && bind("sqlite3_close_v2", sqlite.close_v2) &&
        bind("sqlite3_busy_timeout", sqlite.busy_timeout) &&
        bind("sqlite3_errmsg", sqlite.errmsg) && bind("sqlite3_exec", sqlite.exec) &&
        bind("sqlite3_prepare_v2", sqlite.prepare_v2) &&
        bind("sqlite3_finalize", sqlite.finalize) && bind("sqlite3_reset", sqlite.reset) &&
        bind("sqlite3_clear_bindings", sqlite.clear_bindings) &&
        bind("sqlite3_bind_int", sqlite.bind_int) && bind("sqlite3_bind_text", sqlite.bind_text) &&
        bind("sqlite3_step", sqlite.step) && bind("sqlite3_changes", sqlite.changes) &&
        bind("sqlite3_column_int", sqlite.column_int) &&
        bind("sqlite3_column_text", sqlite.column_text) &&
        bind("sqlite3_column_blob", sqlite.column_blob) &&
        bind("sqlite3_column_bytes", sqlite.column_bytes);
    if (!bound) return std::nullopt;
    return sqlite;
}

}  // namespace

const SqliteLibrary* SqliteLibrary::get() {
    // A function-local static is initialised once, even when several threads call at the same
    // time, so the library is opened and a failure logged only once.
    static const std::optional<SqliteLibrary> instance = [] {
        std::string error;
        auto loaded = load(error);
        if (!loaded) Log::format("Offline hits: {}", error);
        return loaded;
    }();
    // Callers must check for nullptr before each use.
    return instance ? &*instance : nullptr;
}

}  // namespace ulvo
