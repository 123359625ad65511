#include "platform/linux/LibraryLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ulvo {

namespace {

// An open file read at given offsets; closed with its owner.
class ElfFile {
  public:
    explicit ElfFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ElfFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    template <typename T>
    bool read(off_t offset, T* into, std::size_t count = 1) const {
        const auto bytes = static_cast<ssize_t>(sizeof(T) * count);
        return fd_ >= 0 && ::pread(fd_, into, sizeof(T) * count, offset) == bytes;
    }

  private:
    const int fd_;
};

// The file offset of a virtual address, through the loadable segments.
std::optional<off_t> fileOffset(const std::vector<ElfW(Phdr)>& segments, ElfW(Addr) address) {
    for (const auto& segment : segments) {
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
            address < segment.p_vaddr + segment.p_filesz) {
            return static_cast<off_t>(address - segment.p_vaddr + segment.p_offset);
        }
    }
    return std::nullopt;
}

// The DT_NEEDED names of an ELF file of this process's class; none when it
// is not one or cannot be read.
std::vector<std::string> neededLibraries(const std::filesystem::path& path) {
    const ElfFile file(path);
    ElfW(Ehdr) header{};
    if (!file.read(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
        return {};
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!file.read(static_cast<off_t>(header.e_phoff), segments.data(), segments.size())) return {};
    std::vector<ElfW(Dyn)> dynamic;
    for (const auto& segment : segments) {
        if (segment.p_type != PT_DYNAMIC) continue;
        dynamic.resize(segment.p_filesz / sizeof(ElfW(Dyn)));
        if (!file.read(static_cast<off_t>(segment.p_offset), dynamic.data(), dynamic.size())) {
            return {};
        }
    }
    ElfW(Addr) strtab = 0;
    std::size_t strsz = 0;
    std::vector<std::size_t> needed;
    for (const auto& entry : dynamic) {
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
        if (entry.d_tag == DT_STRSZ) strsz = entry.d_un.d_val;
        if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
    }
    const auto strings = fileOffset(segments, strtab);
    if (!strings || strsz == 0) return {};
    std::string table(strsz, '\0');
    if (!file.read(*strings, table.data(), table.size())) return {};
    std::vector<std::string> names;
    for (const std::size_t at : needed) {
        if (at < table.size()) names.emplace_back(table.c_str() + at);
    }
    return names;
}

// The folders of the libraries already loaded, in load order.
std::vector<std::filesystem::path> loadedLibraryFolders() {
    std::vector<std::filesystem::path> folders;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<std::vector<std::filesystem::path>*>(data);
            if (!info->dlpi_name || info->dlpi_name[0] != '/') return 0;
            const auto folder = std::filesystem::path(info->dlpi_name).parent_path();
            if (std::find(found.begin(), found.end(), folder) == found.end()) {
                found.push_back(folder);
            }
            return 0;
        },
        &folders);
    return folders;
}

class TreeLoad {
  public:
    explicit TreeLoad(int mode) : mode_(mode), folders_(loadedLibraryFolders()) {}

    // Loads the dependencies of `soname`, leaves first, then (unless it is
    // the root) the library itself.
    void load(const std::string& soname, bool root) {
        if (!seen_.insert(soname).second) return;
        if (void* const loaded = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            ::dlclose(loaded);  // already there, with all it needs
            return;
        }
        const auto file = find(soname);
        if (!file) return;
        for (const auto& needed : neededLibraries(*file))
            load(needed, false);
        // A dependency that does not load on its own is left to the final
        // dlopen; its handle is never closed, as the root's is not.
        if (!root) (void)::dlopen(soname.c_str(), mode_ | RTLD_LOCAL);
    }

  private:
    std::optional<std::filesystem::path> find(const std::string& soname) const {
        std::error_code error;
        for (const auto& folder : folders_) {
            if (std::filesystem::exists(folder / soname, error)) return folder / soname;
        }
        return std::nullopt;
    }

    const int mode_;
    const std::vector<std::filesystem::path> folders_;
    std::set<std::string> seen_;
};

}  // namespace

void* LibraryLoader::open(const char* soname, int mode) {
    TreeLoad(mode & (RTLD_NOW | RTLD_LAZY)).load(soname, true);
    return ::dlopen(soname, mode);
}

}  // namespace ulvo
