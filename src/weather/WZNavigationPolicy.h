// The navigation policy of the weather pages, as plain functions over URL
// texts: which navigations load in place, which go to the in-app browser,
// which leave the application, and the rewrite of the site's "www." form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/WebView.h"
#include "weather/WZSiteHosts.h"

namespace ulvo {

struct WZNavigationLists {
    // URL prefixes that load inside the page.
    std::vector<std::string> prefixesToAlwaysOpenInMain;
    // URLs that count as the site's home.
    std::vector<std::string> homeURLArray;
    // Exact URLs that go to the in-app browser although a prefix matches.
    std::vector<std::string> pagesExceptionsArray;

    // The fixed lists of the weather pages.
    static WZNavigationLists forHosts(const WZSiteHosts& hosts);
};

// Everything a decision depends on besides the navigation itself.
struct WZNavigationRules {
    WZNavigationLists lists;
    std::string wwwSiteBaseUrl;  // "http://www." and the site host
    std::string appStorePrefix;  // "http://", the app store host, "/"

    static WZNavigationRules forHosts(const WZSiteHosts& hosts);
};

// What the page does besides allowing or cancelling.
enum class NavigationFollowUp {
    None,
    Load,     // load `url` in this page instead
    Browser,  // hand `url` to presentBrowserControllerWithURL
    System,   // hand `url` to the system (leaves the application)
};

struct NavigationOutcome {
    NavigationActionPolicy decision = NavigationActionPolicy::Allow;
    NavigationFollowUp then = NavigationFollowUp::None;
    std::string url;  // the follow-up's URL; empty with None
};

NavigationOutcome decideNavigationPolicy(const NavigationAction& action,
                                         const WZNavigationRules& rules);

// Whether presentBrowserControllerWithURL keeps `url` inside the page: a
// home URL (a trailing slash aside), or a prefix match that is no exception.
bool browserURLStaysInside(std::string_view url, const WZNavigationLists& lists);

// `url` begins with `prefix`, and the prefix ends at a boundary of the URL:
// the end, "/", "?", "#", or (after a host) ":" and a port. So the site's
// prefix does not match "http://<site host>.evil.example/".
bool hasPrefixAtBoundary(std::string_view url, std::string_view prefix);

// An app-store link that names an app: it goes to the system.
bool isAppStoreLinkForSystem(std::string_view url, std::string_view appStorePrefix);

// `url` with every occurrence of "www." removed (one left-to-right pass).
std::string removingWww(std::string_view url);

// Text names of the follow-ups and decisions (for logs and tools).
std::string_view followUpName(NavigationFollowUp followUp);
std::string_view decisionName(NavigationActionPolicy decision);

}  // namespace ulvo
