// Loads a shared library the way dlopen does, but its dependencies first,
// one at a time, leaves before the libraries that need them.
//
// While dlopen maps and relocates libraries it holds the dynamic loader's
// lock, and every thread creation in the process waits for that lock. One
// dlopen of a library with thirty-odd dependencies (libcurl) holds it for
// milliseconds, so a thread started meanwhile (on the main thread, during
// the launch) waits as long; loaded one by one, the wait is at most one
// library's. Dependencies the loader would find elsewhere than beside the
// libraries already loaded, or that do not load on their own, are left to
// the final dlopen, which then behaves as a plain one.
#pragma once

namespace ulvo {

class LibraryLoader {
  public:
    // dlopen(soname, mode) after loading its dependencies one by one (with
    // the same mode, RTLD_LOCAL). The handle is never to be closed.
    static void* open(const char* soname, int mode);
};

}  // namespace ulvo
