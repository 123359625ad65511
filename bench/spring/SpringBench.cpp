// Spring's speed: pushing into a full offline buffer (the journal against
// rewriting the whole list per push, as a keyed-archive store does), and
// writing events in the transport text. compare.py prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>

#include "platform/Files.h"
#include "spring/KMSBufferJournal.h"
#include "spring/KMSPersistentRingBuffer.h"
#include "spring/Spring.h"
#include "support/TestPlatform.h"

namespace ulvo {
namespace {

KMSBufferEntry bufferedEvent(int n) {
    return std::make_shared<const KMSBufferObject>(
        Value::dict({{"ac", "spring.BACKGROUND"}, {"n", n}}), 1'800'000'000 + n);
}

// A buffer of `capacity` holding capacity + 1 events: every push overwrites.
std::unique_ptr<KMSPersistentRingBuffer> fullBuffer(const test::TemporaryDirectory& library,
                                                    std::int64_t capacity, int& n) {
    auto buffer = std::make_unique<KMSPersistentRingBuffer>(
        static_cast<std::int32_t>(capacity), ".spring", std::make_shared<KMSStandardComparator>(),
        library.path());
    for (std::int64_t i = 0; i <= capacity; ++i)
        buffer->push(bufferedEvent(n++));
    return buffer;
}

// The journal: one record appended per push (compactions included).
void BM_PushFull_Journal(benchmark::State& state) {
    test::TemporaryDirectory library;
    int n = 0;
    const auto buffer = fullBuffer(library, state.range(0), n);
    for (auto _ : state)
        buffer->push(bufferedEvent(n++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushFull_Journal)->Arg(100)->Arg(1000)->Arg(10000);

// The journal with an fdatasync per push (durable across power loss).
void BM_PushFull_JournalSynced(benchmark::State& state) {
    test::TemporaryDirectory library;
    int n = 0;
    const auto buffer = fullBuffer(library, state.range(0), n);
    buffer->setSyncEveryChange(true);
    for (auto _ : state)
        buffer->push(bufferedEvent(n++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushFull_JournalSynced)->Arg(1000);

// The baseline: the same list change, then the whole list encoded and the
// file replaced (a temporary file renamed over it). Unsynced, like the
// journal's appends.
void replaceUnsynced(const std::filesystem::path& file, const std::string& bytes) {
    const auto temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    ::close(fd);
    if (::rename(temporary.c_str(), file.c_str()) != 0) std::abort();
}

template <bool kSynced>
void rewriteWholeListPerPush(benchmark::State& state) {
    test::TemporaryDirectory library;
    const auto file = library.path() / ".buffer.ser";
    const auto capacity = static_cast<std::size_t>(state.range(0));
    std::deque<KMSBufferEntry> entries;
    int n = 0;
    for (std::size_t i = 0; i <= capacity; ++i)
        entries.push_back(bufferedEvent(n++));
    for (auto _ : state) {
        while (entries.size() > capacity)
            entries.pop_front();
        entries.push_back(bufferedEvent(n++));
        const std::string bytes = KMSBufferJournal::encodeSnapshot(entries);
        if constexpr (kSynced) {
            if (!files::writeAtomically(file, bytes).ok()) std::abort();
        } else {
            replaceUnsynced(file, bytes);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PushFull_RewriteBaseline(benchmark::State& state) {
    rewriteWholeListPerPush<false>(state);
}
BENCHMARK(BM_PushFull_RewriteBaseline)->Arg(1000);

void BM_PushFull_RewriteSyncedBaseline(benchmark::State& state) {
    rewriteWholeListPerPush<true>(state);
}
BENCHMARK(BM_PushFull_RewriteSyncedBaseline)->Arg(1000);

// A small event: three string fields.
void BM_EncodeSmallEvent(benchmark::State& state) {
    const Value event =
        Value::dict({{"ac", "spring.STARTED"}, {"app", "korvik/ulvo"}, {"v", "iOS 1.8.8"}});
    for (auto _ : state)
        benchmark::DoNotOptimize(Spring::sf(event));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeSmallEvent);

}  // namespace
}  // namespace ulvo

BENCHMARK_MAIN();
