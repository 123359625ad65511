/*
 * Wraps dlopen and dlsym so every failure also comes back as text in the caller's error string.
 */
#include "platform/linux/DynamicLibrary.h"

#include <dlfcn.h>

namespace ulvo {

std::optional<DynamicLibrary> DynamicLibrary::open(const char* soname, std::string& error) {
    // RTLD_NOW resolves all symbols now, so unresolved ones fail here; RTLD_LOCAL keeps them out
    // of global lookup.
    void* const handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = reason ? reason : std::string("cannot load ") + soname;
        return std::nullopt;
    }
    return DynamicLibrary(handle, soname);
}

void* DynamicLibrary::find(const char* name, std::string& error) const {
    void* const symbol = ::dlsym(handle_, name);
    if (!symbol) error = std::string(soname_) + " has no " + name;
    return symbol;
}

}  // namespace ulvo
