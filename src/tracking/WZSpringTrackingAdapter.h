// Commits the application's lifecycle to the Spring measurement, and
// extends the user agent the application's web views send.
//
// The web view's own user agent comes from an injected source; until the
// application wires in its web view it is a plain desktop WebKit text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "spring/Spring.h"
#include "tracking/WZTrackingAdapter.h"

namespace ulvo {

class WZSpringTrackingAdapter final : public WZTrackingAdapter {
  public:
    using UserAgentSource = std::function<std::string()>;

    static constexpr const char* kAdapterIdentifier = "WZSpringTrackingAdapter";
    static constexpr const char* kSite = "wz";
    static constexpr const char* kApplication = "korvik/ulvo";
    static constexpr const char* kApplicationTag = "wz_app_ulvo";
    // The user-defaults key the web views read their user agent from.
    static constexpr const char* kUserAgentKey = "UserAgent";

    // Creates the Spring measurement (site "wz", application "korvik/ulvo")
    // on the platform; `webViewUserAgent` is what a fresh web view reports.
    WZSpringTrackingAdapter(UserAgentSource webViewUserAgent, Platform& platform);

    // The platform web view's own user agent.
    std::string userAgent() const;
    // Registers "<user agent> wz_app_ulvo WZ/Ulvo/<build version> WZ-App" as
    // the default of "UserAgent" (a stored value still wins) and flushes.
    void configureUserAgent();
    std::optional<std::string> actionNameForEvent(const std::string& name) const;
    void commitAction(const std::string& action);

    void trackEventWithName(const std::string& name, const Value& properties) override;
    std::string adapterIdentifier() const override { return kAdapterIdentifier; }

    const std::shared_ptr<Spring>& spring() const { return spring_; }
    const std::map<std::string, std::string, std::less<>>& actions() const { return actions_; }

  private:
    const std::shared_ptr<const BundleInfo> bundle_;
    const std::shared_ptr<UserDefaults> defaults_;
    const UserAgentSource webViewUserAgent_;
    const std::shared_ptr<Spring> spring_;
    const std::map<std::string, std::string, std::less<>> actions_;
};

}  // namespace ulvo
