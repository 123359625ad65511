/*
 * Installs one process-wide GLib log writer that, while a watch is on, copies each warning and
 * critical message as "domain-LEVEL message" into a shared, mutex-guarded record, then hands every
 * message to GLib's default writer. A new watch turns recording on and clears what earlier watches
 * gathered; its destructor only turns recording off.
 */
#include "platform/gtk/LogWatch.h"

#include <glib.h>

#include "base/Mutex.h"

namespace ulvo {

namespace {

struct Record {
    Mutex mutex;
    bool watching GUARDED_BY(mutex) = false;
    std::vector<std::string> problems GUARDED_BY(mutex);
};

Record& record() {
    static Record shared;
    return shared;
}

const char* field(const GLogField* fields, gsize count, const char* key) {
    for (gsize i = 0; i < count; ++i) {
        // Only fields with a negative length, GLib's mark for a NUL-terminated string, are read; a
        // missing key gives "".
        if (g_strcmp0(fields[i].key, key) == 0 && fields[i].length < 0) {
            return static_cast<const char*>(fields[i].value);
        }
    }
    return "";
}

GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    // Debug, info and message levels are never recorded.
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
        Record& shared = record();
        const MutexLock lock(shared.mutex);
        if (shared.watching) {
            shared.problems.push_back(
                std::string(field(fields, count, "GLIB_DOMAIN")) +
                ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL " : "-WARNING ") +
                field(fields, count, "MESSAGE"));
        }
    }
    // Every message, recorded or not, still reaches the default output.
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

LogWatch::LogWatch() {
    // GLib takes one writer per process: installed once, then switched.
    static const bool installed = [] {
        g_log_set_writer_func(writer, nullptr, nullptr);
        return true;
    }();
    (void)installed;
    Record& shared = record();
    const MutexLock lock(shared.mutex);
    shared.watching = true;
    // Clearing here keeps one watch from seeing another watch's messages.
    shared.problems.clear();
}

LogWatch::~LogWatch() {
    Record& shared = record();
    const MutexLock lock(shared.mutex);
    shared.watching = false;
}

std::vector<std::string> LogWatch::problems() const {
    Record& shared = record();
    const MutexLock lock(shared.mutex);
    return shared.problems;
}

}  // namespace ulvo
