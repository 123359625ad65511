/*
 * Replaces the file under a lock on the caller's thread, then posts its disk sync to a
 * LatestTaskWorker; flush waits for that worker and combines its result with whether the last
 * write failed.
 */
#include "platform/ImmediateFileWriter.h"

#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

ImmediateFileWriter::ImmediateFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

ImmediateFileWriter::~ImmediateFileWriter() {
    flush();
}

Status ImmediateFileWriter::write(std::string_view bytes) {
    {
        const MutexLock lock(mutex_);
        Status written = files::writeAtomically(path_, bytes, files::Durability::Later);
        // Kept so that flush reports a failed write even when an earlier sync succeeded.
        lastWriteFailed_ = !written.ok();
        if (!written.ok()) return written;
    }
    // The path is captured by copy, so the task uses nothing of this writer; a newer sync replaces
    // one still waiting.
    syncer_.post([path = path_] {
        const Status synced = files::syncToDisk(path);
        if (!synced.ok()) Log::format("cannot sync {}: {}", path.string(), synced.error().message);
        return synced.ok();
    });
    return {};
}

bool ImmediateFileWriter::flush() {
    const bool synced = syncer_.flush();
    const MutexLock lock(mutex_);
    return synced && !lastWriteFailed_;
}

}  // namespace ulvo
