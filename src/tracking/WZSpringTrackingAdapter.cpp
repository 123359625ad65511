/*
 * Connects lifecycle events to a Spring measurement. The constructor first settles the web-view
 * user agent source, using the desktop WebKit text if none is given. It then builds a Spring for
 * site "wz" and application "korvik/ulvo" from the Linux defaults with that source, and fixes the
 * event-to-action map. trackEventWithName commits one action per mapped event and ignores all
 * other events and every property. configureUserAgent registers the extended user agent as a
 * user-defaults default.
 */
#include "tracking/WZSpringTrackingAdapter.h"

#include <fmt/format.h>

#include "tracking/WZTrackingManager.h"

namespace ulvo {

namespace {

WZSpringTrackingAdapter::UserAgentSource orDesktopWebKit(
    WZSpringTrackingAdapter::UserAgentSource source) {
    if (source) return source;
    // An empty std::function would throw bad_function_call when called, so it is replaced by the
    // desktop text.
    return [] { return std::string(SpringEnvironment::kDesktopWebKitUserAgent); };
}

std::shared_ptr<Spring> makeSpring(const WZSpringTrackingAdapter::UserAgentSource& userAgent,
                                   Platform& platform) {
    SpringEnvironment environment = SpringEnvironment::linuxDefaults(platform.home());
    // Overrides the desktop text linuxDefaults set, so Spring reads the same source that
    // userAgent() calls.
    environment.webViewUserAgent = userAgent;
    return Spring::initWithSiteAndApplication(WZSpringTrackingAdapter::kSite,
                                              WZSpringTrackingAdapter::kApplication, {},
                                              std::move(environment), SpringServices::of(platform));
}

}  // namespace

WZSpringTrackingAdapter::WZSpringTrackingAdapter(UserAgentSource webViewUserAgent,
                                                 Platform& platform)
    : bundle_(platform.bundlePtr()),
      defaults_(platform.defaultsPtr()),
      webViewUserAgent_(orDesktopWebKit(std::move(webViewUserAgent))),
      spring_(makeSpring(webViewUserAgent_, platform)),
      actions_{
          {kWZTrackingManagerApplicationDidBecomeActive, std::string(Spring::kActionStarted)},
          {kWZTrackingManagerApplicationDidEnterForeground, std::string(Spring::kActionForeground)},
          {kWZTrackingManagerApplicationDidEnterBackground, std::string(Spring::kActionBackground)},
          {kWZTrackingManagerApplicationWillTerminate, std::string(Spring::kActionClosed)},
      } {}

std::string WZSpringTrackingAdapter::userAgent() const {
    return webViewUserAgent_();
}

void WZSpringTrackingAdapter::configureUserAgent() {
    const std::string buildVersion = bundle_->string(BundleInfo::kBundleVersion);
    // For example, agent "UA" and build version "42" give "UA wz_app_ulvo WZ/Ulvo/42 WZ-App".
    const std::string extended = fmt::format("{} {} {}", userAgent(), kApplicationTag,
                                             fmt::format("WZ/Ulvo/{} WZ-App", buildVersion));
    UserDefaults& defaults = *defaults_;
    defaults.registerDefaults({{kUserAgentKey, Value(extended)}});
    defaults.synchronize();
}

std::optional<std::string> WZSpringTrackingAdapter::actionNameForEvent(
    const std::string& name) const {
    const auto it = actions_.find(name);
    if (it == actions_.end()) return std::nullopt;
    return it->second;
}

void WZSpringTrackingAdapter::commitAction(const std::string& action) {
    // The committed dictionary holds only the action key, so event properties never reach Spring.
    spring_->commit(Value::dict({{std::string(Spring::kActionKey), Value(action)}}));
}

void WZSpringTrackingAdapter::trackEventWithName(const std::string& name, const Value&) {
    const auto action = actionNameForEvent(name);
    if (!action) return;
    commitAction(*action);
}

}  // namespace ulvo
