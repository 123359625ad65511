// One fuzz target's kept inputs replayed through its own entry point: its
// seeds and its room's crash regressions, each file a test of its own. A
// target reports a fault by aborting, so a failing input ends its test's
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

struct Input {
    std::string name;  // the test's: where the file is kept, and its name
    fs::path path;
};

void addFolder(const fs::path& folder, const std::string& label, std::vector<Input>& inputs) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name = label + "_" + fs::relative(entry.path(), folder).string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        inputs.push_back({std::move(name), entry.path()});
    }
}

std::vector<Input> inputs() {
    std::vector<Input> found;
    addFolder(ULVO_FUZZ_SEEDS, "seed", found);
    addFolder(ULVO_FUZZ_REGRESSIONS, "regression", found);
    std::sort(found.begin(), found.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    return found;
}

// How gtest shows an input: its path, not its bytes.
void PrintTo(const Input& input, std::ostream* out) {
    *out << input.path.string();
}

class FuzzReplay : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, RunsCleanly) {
    const fs::path& path = GetParam().path;
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    // A buffer of exactly the input's size, as libFuzzer hands over, so that
    // a read past its end shows under AddressSanitizer.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(data.get(), bytes.size()), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, ::testing::ValuesIn(inputs()),
                         [](const auto& input) { return input.param.name; });

TEST(FuzzReplayInputs, TheTargetHasSeeds) {
    EXPECT_FALSE(inputs().empty());
}

}  // namespace
