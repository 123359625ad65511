// Key-path lookup, deep merge and JSON decoding into the value tree.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "base/DictionaryHelpers.h"
#include "base/Json.h"
#include "base/KeyPath.h"

namespace ulvo {
namespace {

// Builds a dictionary of `keys` members named prefix plus index. Every third index holds a nested
// {"active": bool} and the others an integer, both shifted by valueOffset. With keys=4, "key" and
// offset 1: key0 → {active: false} because 1 is odd, key1 → 2, key2 → 3, key3 → {active: true}.
Value flatDocument(int keys, const std::string& prefix, int valueOffset) {
    Dictionary members;
    for (int i = 0; i < keys; ++i) {
        members.emplace(prefix + std::to_string(i),
                        i % 3 == 0 ? Value::dict({{"active", (i + valueOffset) % 2 == 0}})
                                   : Value(i + valueOffset));
    }
    return Value(std::move(members));
}

void BM_KeyPathLookup3Levels(benchmark::State& state) {
    Dictionary root = *flatDocument(50, "key", 0).asDictionary();
    // Adds the three-level path the lookup walks, next to 50 unrelated top-level keys.
    root.insert_or_assign("XITI", Value::dict({{"site", Value::dict({{"active", true}})}}));
    const Value tree(std::move(root));
    for (auto _ : state)
        benchmark::DoNotOptimize(valueForKeyPath(tree, "XITI.site.active"));
}
BENCHMARK(BM_KeyPathLookup3Levels);

void BM_DeepMerge1000Into1000(benchmark::State& state) {
    // Half the keys overlap, a third of the values are nested dictionaries.
    const Value base = flatDocument(1000, "key", 0);
    // key0..key499 again, with values shifted by one, so every overlapping key differs from the
    // base and nested flags flip.
    Dictionary overrideMembers = *flatDocument(500, "key", 1).asDictionary();
    const auto extra = *flatDocument(500, "other", 0).asDictionary();
    // The "other" prefix never collides with "key", so insert adds all 500 members and drops none.
    overrideMembers.insert(extra.begin(), extra.end());
    const Value override(std::move(overrideMembers));
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionaryByMerging(base, override));
}
BENCHMARK(BM_DeepMerge1000Into1000)->Unit(benchmark::kMicrosecond);

std::string document100k() {
    // The fixed seed makes the generated document identical on every run.
    std::mt19937 random(7);
    std::string text = "{";
    int i = 0;
    // Sections are appended until the text reaches 100 KiB, so the result overshoots by less than
    // one section plus the closing brace.
    while (text.size() < 100 * 1024) {
        if (i > 0) text += ",";
        text += "\"section" + std::to_string(i) +
                "\":{\"active\":" + (random() % 2 ? "true" : "false") +
                ",\"weight\":" + std::to_string(random() % 1000) + ".25,\"name\":\"Værvarsel " +
                std::to_string(random()) + "\",\"tags\":[\"a\",\"b\",\"c\"," + std::to_string(i) +
                ",null]}";
        ++i;
    }
    return text + "}";
}

void BM_JsonDecode100K_ValueTree(benchmark::State& state) {
    const std::string text = document100k();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decode(text));
    // Setting bytes processed reports throughput, which can be compared directly with the
    // library-only parse of the same text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDecode100K_ValueTree)->Unit(benchmark::kMicrosecond);

// The limit: the JSON library's own parse of the same bytes into its tree.
void BM_JsonDecode100K_LibraryBare(benchmark::State& state) {
    const std::string text = document100k();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDecode100K_LibraryBare)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ulvo

BENCHMARK_MAIN();
