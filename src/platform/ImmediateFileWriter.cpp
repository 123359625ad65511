#include "platform/ImmediateFileWriter.h"

#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

ImmediateFileWriter::ImmediateFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

ImmediateFileWriter::~ImmediateFileWriter() {
    flush();
}

std::optional<Error> ImmediateFileWriter::write(std::string_view bytes) {
    {
        const MutexLock lock(mutex_);
        auto error = files::writeAtomically(path_, bytes, files::Durability::Later);
        lastWriteFailed_ = error.has_value();
        if (error) return error;
    }
    syncer_.post([path = path_] {
        const auto error = files::syncToDisk(path);
        if (error) Log::format("cannot sync {}: {}", path.string(), error->message);
        return !error;
    });
    return std::nullopt;
}

bool ImmediateFileWriter::flush() {
    const bool synced = syncer_.flush();
    const MutexLock lock(mutex_);
    return synced && !lastWriteFailed_;
}

}  // namespace ulvo
