// Where the checkout and the build the tests belong to lie.
#pragma once

#include <filesystem>

namespace ulvo::test {

// The checkout's root folder (fixtures, seeds, kept inputs).
const std::filesystem::path& sourceDirectory();
// The build's root folder (the programs under test).
const std::filesystem::path& buildDirectory();

}  // namespace ulvo::test
