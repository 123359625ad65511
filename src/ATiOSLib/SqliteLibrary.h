// SQLite, loaded on first use instead of at process start: a launch with no
// hit stored offline never opens the store's database, and loading and
// relocating the library (bound at load, every function) cost about a sixth
// of the dynamic loader's work at start. Thread-safe.
#pragma once

#include <sqlite3.h>

namespace ulvo {

struct SqliteLibrary {
    // The loaded library; nullptr (with the reason logged once) when it
    // cannot be loaded. Loads once per process.
    static const SqliteLibrary* get();

    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_int) bind_int;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_changes) changes;
    decltype(&sqlite3_column_int) column_int;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
};

}  // namespace ulvo
