#include "platform/linux/LibraryLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace ulvo {
namespace {

// Loaded dependency by dependency, a library ends up as dlopen leaves it:
// usable, with its dependencies in place.
TEST(LibraryLoaderTest, LoadsALibraryWithItsDependenciesLikeDlopen) {
    void* const curl = LibraryLoader::open("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(curl, nullptr) << dlerror();
    using Version = const char* (*)();
    const auto version = reinterpret_cast<Version>(dlsym(curl, "curl_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version()).find("libcurl/"), std::string::npos);
    // Loading it again is a plain dlopen of what is there.
    EXPECT_EQ(LibraryLoader::open("libcurl.so.4", RTLD_NOW | RTLD_LOCAL), curl);
}

TEST(LibraryLoaderTest, AMissingLibraryFailsAsDlopenDoes) {
    EXPECT_EQ(LibraryLoader::open("libulvo-no-such-library.so.1", RTLD_NOW | RTLD_LOCAL), nullptr);
    const char* error = dlerror();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("libulvo-no-such-library.so.1"), std::string::npos);
}

}  // namespace
}  // namespace ulvo
