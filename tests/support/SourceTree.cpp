#include "support/SourceTree.h"

namespace ulvo::test {

// The two paths are compiled into this file alone: on every test file's
// command line they would make a checkout elsewhere miss the compiler cache.
const std::filesystem::path& sourceDirectory() {
    static const std::filesystem::path folder(ULVO_SOURCE_DIR);
    return folder;
}

const std::filesystem::path& buildDirectory() {
    static const std::filesystem::path folder(ULVO_BINARY_DIR);
    return folder;
}

}  // namespace ulvo::test
