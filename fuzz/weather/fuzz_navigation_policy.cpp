// The weather pages' navigation policy over arbitrary URL texts: no crash,
// every outcome is consistent, and the "www." rewrite always ends: each
// rewrite is shorter than its URL, so reloading it cannot loop.
//
// Input: one byte for the navigation kind, then the URL, optionally
// followed by "\n" and the main document's URL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weather/WZNavigationPolicy.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const ulvo::WZNavigationRules& rules() {
    static const ulvo::WZNavigationRules home =
        ulvo::WZNavigationRules::forHosts(ulvo::WZSiteHosts{});
    return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ulvo;
    if (size == 0) return 0;
    static constexpr NavigationType kKinds[] = {
        NavigationType::LinkActivated, NavigationType::FormSubmitted,   NavigationType::BackForward,
        NavigationType::Reload,        NavigationType::FormResubmitted, NavigationType::Other};
    const NavigationType kind = kKinds[data[0] % 6];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto newline = rest.find('\n');
    const std::string url(rest.substr(0, newline));
    const std::string main(newline == std::string_view::npos ? rest : rest.substr(newline + 1));

    const NavigationOutcome outcome = decideNavigationPolicy({url, main, kind}, rules());
    check((outcome.decision == NavigationActionPolicy::Allow) ==
          (outcome.then == NavigationFollowUp::None));
    check(outcome.then != NavigationFollowUp::None || outcome.url.empty());
    if (outcome.then == NavigationFollowUp::Browser) {
        (void)browserURLStaysInside(outcome.url, rules().lists);
    }

    // Follow the rewrites as the page would (each reload is a navigation of
    // kind other); every step must shorten the URL.
    std::string current = url;
    NavigationOutcome step = outcome;
    while (step.then == NavigationFollowUp::Load) {
        check(step.url.size() < current.size());
        current = step.url;
        step = decideNavigationPolicy({current, current, NavigationType::Other}, rules());
    }
    return 0;
}
