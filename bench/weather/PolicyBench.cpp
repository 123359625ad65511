// One navigation policy decision of the home weather page, per kind of
// navigation the pages see most.
#include <benchmark/benchmark.h>

#include "weather/WZNavigationPolicy.h"

namespace ulvo {
namespace {

// Built on the first call and shared by every benchmark afterwards, so the rules are constructed
// outside the timed loops and each iteration pays only for the decision.
const WZNavigationRules& rules() {
    static const WZNavigationRules home = WZNavigationRules::forHosts(WZSiteHosts{});
    return home;
}

// Each iteration decides the one captured action; DoNotOptimize keeps the outcome in use so the
// call cannot be dropped as dead code.
void decide(benchmark::State& state, NavigationAction action) {
    for (auto _ : state) {
        auto outcome = decideNavigationPolicy(action, rules());
        benchmark::DoNotOptimize(outcome);
    }
}

// Used as both the URL and the main document's URL for site_link, and as the main document's URL
// for advert_subframe.
const std::string kPage = "http://ulvo.no/sted/Norge/Oslo/Oslo/Oslo?app=weatherapp";

// Each action is built from the URL, the main document's URL and the navigation kind, in that
// order.
BENCHMARK_CAPTURE(decide, site_link, NavigationAction{kPage, kPage, NavigationType::LinkActivated});
BENCHMARK_CAPTURE(decide, outside_link,
                  NavigationAction{"https://www.example.com/articles/2026/12/storm-warning",
                                   "https://www.example.com/articles/2026/12/storm-warning",
                                   NavigationType::LinkActivated});
BENCHMARK_CAPTURE(decide, www_rewrite,
                  NavigationAction{"http://www.ulvo.no?app=weatherapp",
                                   "http://www.ulvo.no?app=weatherapp", NavigationType::Other});
// Here the URL differs from the main document's URL, which is kPage, unlike the other cases where
// the two are the same.
BENCHMARK_CAPTURE(decide, advert_subframe,
                  NavigationAction{"https://ads.example.net/slot/728x90?site=ulvo&pos=top", kPage,
                                   NavigationType::Other});
BENCHMARK_CAPTURE(decide, app_store,
                  NavigationAction{"http://itunes.apple.com/no/app/ulvo/id123456789",
                                   "http://itunes.apple.com/no/app/ulvo/id123456789",
                                   NavigationType::LinkActivated});

}  // namespace
}  // namespace ulvo

// Outside the ulvo namespace because the main function this macro defines must be at global scope.
BENCHMARK_MAIN();
