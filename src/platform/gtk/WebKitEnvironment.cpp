/*
 * Finds a GPU render node by scanning /dev/dri; only when none is found are four variables set,
 * each with setenv's no-overwrite flag so a value already set is kept.
 */
#include "platform/gtk/WebKitEnvironment.h"

#include <cstdlib>
#include <filesystem>

namespace ulvo {

bool hasGpuRendering() {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable /dev/dri gives an empty walk and so
    // false, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void prepareWebKitEnvironment() {
    if (hasGpuRendering()) return;
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

}  // namespace ulvo
