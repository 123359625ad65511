// Reading stored hits back: any row text is stored and read unchanged, and
// its first-attempt time is read without a crash, the same way from the
// store as from the text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ATiOSLib/ATDbHelper.h"

namespace {

// Aborting makes libFuzzer record the input as a crash; unlike assert, this still runs when NDEBUG
// is set.
void check(bool condition) {
    if (!condition) std::abort();
}

// One database serves the whole run, created lazily in a fresh folder; the folder name is a static
// array because mkdtemp rewrites its X's in place and the capture-less atexit cleanup can reach it
// only as a static.
ulvo::ATDbHelper& store() {
    static const std::unique_ptr<ulvo::ATDbHelper> helper = [] {
        static char folder[] = "/tmp/fuzz-storedHits-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return std::make_unique<ulvo::ATDbHelper>(std::filesystem::path(folder) /
                                                  "ATInternet.sqlite");
    }();
    return *helper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string row(reinterpret_cast<const char*>(data), size);
    ulvo::ATDbHelper& hits = store();
    // Emptying first keeps rows from earlier inputs out, and the check below expects the first
    // row's id to be 1 again.
    hits.deleteHitsFromDatabase();
    hits.saveOfflineHit(row);
    // The first-attempt time of this row is itself arbitrary text.
    hits.saveOfflineHit(row + "&olt=" + row);
    const auto stored = hits.readAllHits();
    check(stored.size() == 2 && stored[0].hitUrl == row && stored[0].hitId == 1);
    // Index 1 maps to the first stored row and 2 to the second, so 0 and 3 must give no date.
    for (int index = 0; index <= 3; ++index) {
        const auto date = hits.getDateFromHit(index);
        if (index == 1 || index == 2) {
            const auto expected = ulvo::ATDbHelper::dateFromHitText(stored[index - 1].hitUrl);
            check(date.has_value() == expected.has_value());
            if (date) check(date->secondsSince1970 == expected->secondsSince1970);
        } else {
            check(!date.has_value());
        }
    }
    hits.deleteHitsOffline(1);
    const auto rest = hits.readAllHits();
    check(rest.size() == 1 && rest[0].hitId == 1);
    return 0;
}
