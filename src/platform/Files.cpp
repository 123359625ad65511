#include "platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

namespace ulvo::files {

namespace {

Error fileError(const std::filesystem::path& path, int code, std::string_view what) {
    return Error{errordomain::kFile, code,
                 std::string(what) + " " + path.string() + ": " + std::strerror(code)};
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::filesystem::path parentFolder(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void syncFolder(const std::filesystem::path& folder) {
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Renames `from` to `to` unless `to` exists, in one step so that two
// processes cannot both take the same name. Returns 0 or an errno value
// (EEXIST when the name is taken).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails the same way on a
    // taken name; the old name goes once the new one holds the file.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) return errno;
    return 0;
}

}  // namespace

Expected<std::string> read(const std::filesystem::path& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fileError(path, errno, "cannot open");
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(path, errno, "cannot read");
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

Status writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                       Durability durability) {
    std::error_code ec;
    const auto folder = parentFolder(path);
    std::filesystem::create_directories(folder, ec);
    thread_local std::mt19937_64 random{std::random_device{}()};
    const auto temporary =
        folder / ("." + path.filename().string() + ".tmp-" + std::to_string(random()));
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) return fileError(temporary, errno, "cannot create");
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::unlink(temporary.c_str());
            return fileError(temporary, code, "cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    const bool synced = durability == Durability::Later || ::fsync(fd.get()) == 0;
    if (!synced || ::close(fd.release()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fileError(temporary, code, "cannot flush");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fileError(path, code, "cannot replace");
    }
    // The rename itself is durable only once the folder is synced.
    if (durability == Durability::Synced) syncFolder(folder);
    return {};
}

Status syncToDisk(const std::filesystem::path& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fileError(path, errno, "cannot open");
    if (::fsync(fd.get()) != 0) return fileError(path, errno, "cannot sync");
    syncFolder(parentFolder(path));
    return {};
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path) {
    std::filesystem::path base = path;
    base += ".corrupt-" + std::to_string(std::time(nullptr));
    // Bounded: a folder that full of set-aside copies has a problem of its own.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path target = base;
        if (attempt > 0) target += "-" + std::to_string(attempt);
        const int moved = renameNoReplace(path, target);
        if (moved == 0) return target;
        if (moved != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace ulvo::files
