// A shared library opened at run time, by its ABI name, instead of linked:
// its loading and relocation then happen at first use rather than at process
// start. Never closed (what it hands out may live until the process ends).
#pragma once

#include <optional>
#include <string>

namespace ulvo {

class DynamicLibrary {
  public:
    // The library, or nullopt with the loader's reason in `error`.
    static std::optional<DynamicLibrary> open(const char* soname, std::string& error);

    // Points `target` at the function `name`; false, with the reason in
    // `error`, when the library has none.
    template <typename Function>
    bool bind(const char* name, Function& target, std::string& error) const {
        void* const symbol = find(name, error);
        if (symbol) target = reinterpret_cast<Function>(symbol);
        return symbol != nullptr;
    }

  private:
    DynamicLibrary(void* handle, const char* soname) : handle_(handle), soname_(soname) {}
    void* find(const char* name, std::string& error) const;

    void* handle_;
    const char* soname_;
};

}  // namespace ulvo
