#include "weather/WZNavigationPolicy.h"

#include <algorithm>

namespace ulvo {

namespace {

// Exact whole-string equality: a URL that differs by a trailing slash or a query does not match.
bool contains(const std::vector<std::string>& list, std::string_view url) {
    return std::find(list.begin(), list.end(), url) != list.end();
}

bool matchesAnyPrefix(std::string_view url, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [url](const std::string& prefix) {
        return hasPrefixAtBoundary(url, prefix);
    });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "scheme://host" with no path after the host.
bool endsAtAuthority(std::string_view prefix) {
    const auto scheme = prefix.find("://");
    return scheme != std::string_view::npos &&
           prefix.find('/', scheme + 3) == std::string_view::npos;
}

bool isBoundary(char c) {
    return c == '/' || c == '?' || c == '#';
}

}  // namespace

// The site base and the two embed pages load in place, and the bare site base is home. Exactly
// "<site>/info" is an exception and goes to the browser although the site prefix matches it;
// "<site>/info/x" is not an exception and stays.
WZNavigationLists WZNavigationLists::forHosts(const WZSiteHosts& hosts) {
    const std::string site = hosts.siteBaseUrl();
    return {
        {site, "https://" + hosts.embed + "/i/jot", "https://" + hosts.embedPlatform + "/jot.html"},
        {site},
        {site + "/info"},
    };
}

WZNavigationRules WZNavigationRules::forHosts(const WZSiteHosts& hosts) {
    return {WZNavigationLists::forHosts(hosts), hosts.wwwSiteBaseUrl(), hosts.appStorePrefix()};
}

bool hasPrefixAtBoundary(std::string_view url, std::string_view prefix) {
    if (prefix.empty() || !url.starts_with(prefix)) return false;
    // A whole-URL match, or a prefix that itself ends in "/", "?" or "#", is accepted at once.
    // Otherwise the next URL character decides.
    if (url.size() == prefix.size() || isBoundary(prefix.back())) return true;
    const std::string_view rest = url.substr(prefix.size());
    if (isBoundary(rest.front())) return true;
    if (rest.front() != ':' || !endsAtAuthority(prefix)) return false;
    // A port: digits up to the end or a boundary.
    std::size_t i = 1;
    while (i < rest.size() && isDigit(rest[i]))
        ++i;
    return i > 1 && (i == rest.size() || isBoundary(rest[i]));
}

bool isAppStoreLinkForSystem(std::string_view url, std::string_view appStorePrefix) {
    // "app" may appear anywhere in the URL, the prefix included. An empty prefix never matches.
    return !appStorePrefix.empty() && url.starts_with(appStorePrefix) &&
           url.find("app") != std::string_view::npos;
}

std::string removingWww(std::string_view url) {
    constexpr std::string_view kWww = "www.";
    std::string out;
    out.reserve(url.size());
    std::size_t from = 0;
    for (auto at = url.find(kWww); at != std::string_view::npos; at = url.find(kWww, from)) {
        out.append(url.substr(from, at - from));
        from = at + kWww.size();
    }
    out.append(url.substr(from));
    return out;
}

bool browserURLStaysInside(std::string_view url, const WZNavigationLists& lists) {
    std::string_view trimmed = url;
    // Only one trailing slash is dropped, and never from a one-character URL. The prefix and
    // exception tests below use the URL as given.
    if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (contains(lists.homeURLArray, trimmed)) return true;
    return matchesAnyPrefix(url, lists.prefixesToAlwaysOpenInMain) &&
           !contains(lists.pagesExceptionsArray, url);
}

NavigationOutcome decideNavigationPolicy(const NavigationAction& action,
                                         const WZNavigationRules& rules) {
    using enum NavigationFollowUp;
    constexpr auto kAllow = NavigationActionPolicy::Allow;
    constexpr auto kCancel = NavigationActionPolicy::Cancel;
    const std::string& s = action.url;
    const WZNavigationLists& lists = rules.lists;

    if (!rules.wwwSiteBaseUrl.empty() && s.find(rules.wwwSiteBaseUrl) != std::string::npos) {
        return {kCancel, Load, removingWww(s)};
    }
    if (isAppStoreLinkForSystem(s, rules.appStorePrefix)) return {kCancel, System, s};

    switch (action.type) {
        // For a user-started navigation an exception wins over any prefix, and anything off the
        // lists goes to the browser.
        case NavigationType::LinkActivated:
        case NavigationType::FormSubmitted:
            if (contains(lists.pagesExceptionsArray, s)) return {kCancel, Browser, s};
            if (matchesAnyPrefix(s, lists.prefixesToAlwaysOpenInMain)) return {kAllow, None, {}};
            return {kCancel, Browser, s};
        case NavigationType::Other:
            if (matchesAnyPrefix(s, lists.prefixesToAlwaysOpenInMain) &&
                !contains(lists.pagesExceptionsArray, s)) {
                return {kAllow, None, {}};
            }
            // A top-level document that leaves the site (a script redirect)
            // goes to the browser; a sub-frame (an advert, a widget) loads.
            if (s == action.mainDocumentUrl) return {kCancel, Browser, action.mainDocumentUrl};
            return {kAllow, None, {}};
        // Every other navigation type loads as asked.
        default:
            return {kAllow, None, {}};
    }
}

std::string_view followUpName(NavigationFollowUp followUp) {
    switch (followUp) {
        case NavigationFollowUp::None:
            return "none";
        case NavigationFollowUp::Load:
            return "load";
        case NavigationFollowUp::Browser:
            return "browser";
        case NavigationFollowUp::System:
            return "system";
    }
    // Reached only by a value outside the four enumerators.
    return "none";
}

std::string_view decisionName(NavigationActionPolicy decision) {
    return decision == NavigationActionPolicy::Allow ? "allow" : "cancel";
}

}  // namespace ulvo
