// The tracking manager's delivery of one event to three adapters (the app's
// Answers adapter, which looks the event up and logs the mapped ones),
// against the same delivery from a list published the way it was before
// versions were freed: a plain atomic pointer to a list kept for ever.
// compare.py prints the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tracking/AnswersService.h"
#include "tracking/WZAnswerTrackingAdapter.h"
#include "tracking/WZTrackingManager.h"

namespace {

using ulvo::Value;

class CountingAnswers : public ulvo::AnswersService {
  public:
    void logCustomEventWithName(const std::string&, const Value&) override { ++count_; }

  private:
    long count_ = 0;
};

std::vector<std::shared_ptr<ulvo::WZTrackingAdapter>> threeAdapters() {
    std::vector<std::shared_ptr<ulvo::WZTrackingAdapter>> adapters;
    for (int i = 0; i < 3; ++i) {
        adapters.push_back(
            std::make_shared<ulvo::WZAnswerTrackingAdapter>(std::make_shared<CountingAnswers>()));
    }
    return adapters;
}

// Two events an Answers adapter logs, two it ignores.
const std::array<std::string, 4> kEvents = {
    ulvo::kWZTrackingManagerApplicationDidBecomeActive,
    ulvo::kWZTrackingManagerOpenArticlesEvent,
    ulvo::kWZTrackingManagerApplicationDidEnterBackground,
    ulvo::kWZTrackingManagerButtonPressedEvent,
};

void BM_Deliver3Adapters_Manager(benchmark::State& state) {
    ulvo::WZTrackingManager manager;
    for (auto& adapter : threeAdapters())
        manager.addAdapter(adapter);
    const Value properties = Value::dict({{"status", 3}});
    std::size_t next = 0;
    for (auto _ : state) {
        manager.trackEventWithName(kEvents[next++ & 3], properties);
    }
}
BENCHMARK(BM_Deliver3Adapters_Manager);

// The delivery as it was: the tap and the list each one atomic load of a
// version that is never freed.
void BM_Deliver3Adapters_RetainedBaseline(benchmark::State& state) {
    using Tap = ulvo::WZTrackingManager::EventTap;
    const auto tapVersion = std::make_unique<const Tap>();
    const auto listVersion =
        std::make_unique<const ulvo::WZTrackingManager::AdapterList>(threeAdapters());
    const std::atomic<const Tap*> tap{tapVersion.get()};
    const std::atomic<const ulvo::WZTrackingManager::AdapterList*> list{listVersion.get()};
    const Value properties = Value::dict({{"status", 3}});
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& name = kEvents[next++ & 3];
        if (const auto& t = *tap.load(std::memory_order_acquire)) t(name, properties);
        for (const auto& adapter : *list.load(std::memory_order_acquire))
            adapter->trackEventWithName(name, properties);
    }
}
BENCHMARK(BM_Deliver3Adapters_RetainedBaseline);

}  // namespace

BENCHMARK_MAIN();
