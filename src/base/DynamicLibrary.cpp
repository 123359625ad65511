#include "base/DynamicLibrary.h"

#include <dlfcn.h>

namespace ulvo {

std::optional<DynamicLibrary> DynamicLibrary::open(const char* soname, std::string& error) {
    // Functions are bound at their first call, as for a linked library: the
    // libraries opened here bring dozens of others (libcurl's TLS, Kerberos,
    // LDAP...), and binding every function of each at once cost a sixth of
    // the load. A missing library or dependency still fails here.
    void* const handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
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
