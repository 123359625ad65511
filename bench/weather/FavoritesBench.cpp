// The favourites store with 1,000 places: one add, one remove and one move.
// "op" is what the caller waits for: the change, the URL index and the list
// encoded and written to the file (a temporary file renamed over it).
// "until_saved" also waits for the writer thread's sync to disk.
//
// Reading a favourites file of 20,000 places, in the XML form the app writes
// and in the binary form other programs may leave: "read/xml" and
// "read/binary" (the binary read must stay within 1.5 times the XML one).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/Plist.h"
#include "support/TestPlatform.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo {
namespace {

constexpr int kFavorites = 1000;

Value place(int number) {
    const std::string name = "Sted " + std::to_string(number);
    return Value::dict({{"title", name},
                        {"url", "http://ulvo.no/sted/Norge/Vestland/" + std::to_string(number) +
                                    "?app=weatherapp"}});
}

// A temporary home whose store holds 1,000 places, all on disk.
struct Favorites {
    Favorites() : store(WZFavoriteViewController::sharedWZFavoriteManager(home.platform())) {
        for (int number = 0; number < kFavorites; ++number)
            store->addFavorite(place(number));
        store->flush();
    }
    // Leaves the disk quiet before the next timed step.
    void settle(benchmark::State& state) {
        state.PauseTiming();
        store->flush();
        state.ResumeTiming();
    }
    test::TestPlatform home;
    std::shared_ptr<WZFavoriteViewController> store;
};

void add(benchmark::State& state, bool untilSaved) {
    Favorites favorites;
    const Value extra = place(kFavorites);
    for (auto _ : state) {
        favorites.store->addFavorite(extra);
        if (untilSaved) favorites.store->flush();
        state.PauseTiming();
        favorites.store->removeFavoriteAt(0);
        favorites.store->flush();
        state.ResumeTiming();
    }
}

// The worst case: the record is the newest, found last by the scan from the end.
void remove(benchmark::State& state, bool untilSaved) {
    Favorites favorites;
    const Value extra = place(kFavorites);
    for (auto _ : state) {
        state.PauseTiming();
        favorites.store->addFavorite(extra);
        favorites.store->flush();
        state.ResumeTiming();
        favorites.store->removeFavorite(extra);
        if (untilSaved) favorites.store->flush();
    }
}

// First to last and back, as a drag across the whole list.
void move(benchmark::State& state, bool untilSaved) {
    Favorites favorites;
    bool down = true;
    for (auto _ : state) {
        favorites.settle(state);
        if (down) {
            favorites.store->moveFavorite(0, kFavorites - 1);
        } else {
            favorites.store->moveFavorite(kFavorites - 1, 0);
        }
        if (untilSaved) favorites.store->flush();
        down = !down;
    }
}

void read(benchmark::State& state, plist::Format format) {
    Array places;
    for (int number = 0; number < 20'000; ++number)
        places.push_back(place(number));
    const std::string bytes = plist::encode(Value(places), format).value();
    for (auto _ : state) {
        auto records = WZFavoriteViewController::parseFavorites(bytes);
        if (!records || records->size() != places.size()) state.SkipWithError("not read back");
        benchmark::DoNotOptimize(records);
    }
}

BENCHMARK_CAPTURE(read, xml, plist::Format::Xml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read, binary, plist::Format::Binary)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(add, op, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(remove, op, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(move, op, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(add, until_saved, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(remove, until_saved, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(move, until_saved, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ulvo
