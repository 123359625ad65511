// Speed of the XITI tag: building a hit, delivering hits to a loopback
// collector (beside a bare libcurl loop against the same server), storing
// hits offline and replaying a full store. compare.py prints the ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATParams.h"
#include "ATiOSLib/ATTagOperation.h"
#include "ATiOSLib/XitiTestBed.h"

namespace ulvo {
namespace {

using test::XitiTestBed;

Dictionary typicalParameters() {
    return Dictionary{
        {"p", Value("App::Activated")}, {"s2", Value("1")}, {"f1", Value("4")}, {"f2", Value("0")}};
}

void BM_BuildHit(benchmark::State& state) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    const Dictionary parameters = typicalParameters();
    // The first two hits of a process carry (and store) the visit counters.
    tag->hitForPage("", &parameters);
    tag->hitForPage("", &parameters);
    for (auto _ : state)
        benchmark::DoNotOptimize(tag->hitForPage("", &parameters));
}
BENCHMARK(BM_BuildHit);

// The hits the queue is given.
std::vector<std::string> deliveryHits(XitiTestBed& bed, std::size_t count) {
    const Dictionary parameters = typicalParameters();
    std::vector<std::string> hits;
    for (std::size_t i = 0; i < count; ++i)
        hits.push_back(bed.tag()->hitForPage("", &parameters));
    return hits;
}

// The requests the queue puts on the wire for them, which the bare loop
// sends too: each hit with the time of its first attempt ("&olt=").
std::vector<std::string> wireHits(XitiTestBed& bed, const std::vector<std::string>& hits) {
    std::vector<std::string> wire;
    for (const auto& hit : hits)
        wire.push_back(ATTagOperation::workingCopy(hit, bed.platform().clock().now(), 0));
    return wire;
}

constexpr std::size_t kDeliveryBatch = 1000;

std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Delivery through the hit queue beside a bare libcurl loop (one reused
// handle) against the same collector, batch by batch in turn, so both see
// the same load on the machine. Both send the same requests: the same
// URLs, and the same headers (the client asks for compressed answers). The
// counters are hits per second of each.
void BM_Delivery(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    XitiTestBed bed;
    const auto tag = bed.tag();
    const auto hits = deliveryHits(bed, kDeliveryBatch);
    const auto wire = wireHits(bed, hits);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    const auto viaCurl = [&] {
        for (const auto& hit : wire) {
            curl_easy_setopt(easy, CURLOPT_URL, hit.c_str());
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
        }
    };
    const auto viaQueue = [&] {
        for (const auto& hit : hits)
            tag->addOperation(std::make_shared<ATTagOperation>(*tag, hit));
        tag->operationQueue().waitUntilAllOperationsAreFinished();
    };
    const auto timed = [](const auto& run) {
        const auto start = Clock::now();
        run();
        return Clock::now() - start;
    };
    Clock::duration curlTime{};
    Clock::duration queueTime{};
    bool curlFirst = true;
    for (auto _ : state) {
        // Each goes first every other time, so neither gains from the order.
        if (curlFirst) {
            curlTime += timed(viaCurl);
            queueTime += timed(viaQueue);
        } else {
            queueTime += timed(viaQueue);
            curlTime += timed(viaCurl);
        }
        curlFirst = !curlFirst;
    }
    curl_easy_cleanup(easy);
    if (bed.hits().size() != 2 * state.iterations() * hits.size()) state.SkipWithError("hits lost");
    const double sent = static_cast<double>(state.iterations() * hits.size());
    state.counters["curl_per_second"] = sent / std::chrono::duration<double>(curlTime).count();
    state.counters["queue_per_second"] = sent / std::chrono::duration<double>(queueTime).count();
}
BENCHMARK(BM_Delivery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OfflineInsert(benchmark::State& state) {
    XitiTestBed bed;
    const auto tag = bed.tag();
    const Dictionary parameters = typicalParameters();
    const std::string hit = tag->hitForPage("", &parameters) + "&olt=1800000000.000000";
    ATDbHelper& store = tag->database();
    for (auto _ : state)
        store.saveOfflineHit(hit);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OfflineInsert)->UseRealTime();

void BM_Replay10000(benchmark::State& state) {
    constexpr int kStored = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        XitiTestBed bed;
        const auto tag = bed.tag();
        const Dictionary parameters = typicalParameters();
        const std::string hit = tag->hitForPage("", &parameters) + "&olt=1800000000.";
        for (int i = 0; i < kStored; ++i) {
            tag->database().saveOfflineHit(hit + std::to_string(100000 + i));
        }
        tag->setOfflineMode(2);
        state.ResumeTiming();
        tag->sendNow();
        tag->operationQueue().waitUntilAllOperationsAreFinished();
        state.PauseTiming();
        if (tag->getNbHitsOffline() != 0 || bed.hits().size() != kStored) {
            state.SkipWithError("replay incomplete");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStored);
}
BENCHMARK(BM_Replay10000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace ulvo

BENCHMARK_MAIN();
