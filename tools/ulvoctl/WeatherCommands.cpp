// ulvoctl policy: the weather pages' navigation policy for one navigation,
// or the home page's lists. ulvoctl adtags: the stored ad tags.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "Commands.h"
#include "base/Json.h"
#include "tracking/WZAdTagAdapter.h"
#include "weather/WZNavigationPolicy.h"
#include "weather/WZSiteHosts.h"

namespace ulvo::tool {

namespace {

// Implements `ulvoctl policy` and `ulvoctl adtags` on the home's platform. runPolicy builds
// navigation rules from the bundle's site hosts and then either prints the rule lists or decides
// one action. That action is built from --url, --main and --kind, with the kind read by parseKind,
// and the decision, follow-up and URL are printed. runAdtags stores tags through WZAdTagAdapter,
// either with an explicit --ttl or through the adapter's audience path, and flushes the user
// defaults. In every successful case it then prints storedTags, which reads the tag items back
// from those defaults.
NavigationType parseKind(const std::string& text) {
    char* end = nullptr;
    // errno is cleared first because strtol reports overflow only through it.
    errno = 0;
    const long kind = std::strtol(text.c_str(), &end, 10);
    // "2" gives 2 and "-1" gives -1, while "", "2x", "5" and "-2" are all refused with the list of
    // accepted values.
    if (errno == 0 && end != text.c_str() && *end == '\0' &&
        (kind == -1 || (kind >= 0 && kind <= 4))) {
        return static_cast<NavigationType>(kind);
    }
    throw UsageError(
        "--kind takes 0 (link), 1 (form), 2 (back/forward), 3 (reload), "
        "4 (form resubmitted) or -1 (other), not " +
        text);
}

Value stringList(const std::vector<std::string>& strings) {
    return Value(Array(strings.begin(), strings.end()));
}

void printJson(const Value& value) {
    std::printf("%s\n", json::encode(value, {.pretty = true}).c_str());
}

// The stored tags, expired ones included (listing drops nothing).
Value storedTags(Platform& platform) {
    // Items come from the user defaults under the adapter's key, and each is read by index.
    const Value items = platform.defaults().objectForKey(WZAdTagAdapter::kItemsKey);
    const double now = platform.clock().now().secondsSince1970;
    Array out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Value item = items[i];
        const auto expiry = item[WZAdTagAdapter::kExpireDateKey].asDate();
        Dictionary entry{{"tag", item[WZAdTagAdapter::kTagKey]},
                         {"expired", !expiry || expiry->secondsSince1970 <= now}};
        // expires is JSON null when the item has no expiry.
        entry["expires"] = expiry ? Value(*expiry) : Value::null();
        out.push_back(Value(std::move(entry)));
    }
    return Value(std::move(out));
}

}  // namespace

int runPolicy(const std::vector<std::string>& words) {
    std::vector<std::string> valued = kCommonValued;
    valued.insert(valued.end(), {"--url", "--main", "--kind"});
    const Arguments arguments(words, valued);
    // --lists appears only here, not among the valued options, so it is a bare flag.
    arguments.allowOnly({"--url", "--main", "--kind", "--lists"});
    if (!arguments.positional().empty()) {
        throw UsageError("unexpected " + arguments.positional().front());
    }
    ToolPlatform tool(arguments);
    const WZNavigationRules rules =
        WZNavigationRules::forHosts(WZSiteHosts::fromBundle(tool.platform().bundle()));
    if (arguments.flag("--lists")) {
        printJson(Value::dict({
            {"prefixesToAlwaysOpenInMain", stringList(rules.lists.prefixesToAlwaysOpenInMain)},
            {"homeURLArray", stringList(rules.lists.homeURLArray)},
            {"pagesExceptionsArray", stringList(rules.lists.pagesExceptionsArray)},
        }));
        return kSuccess;
    }
    const auto url = arguments.option("--url");
    const auto kind = arguments.option("--kind");
    if (!url || !kind) throw UsageError("give --url and --kind, or --lists");
    // Without --main the URL is its own main document.
    const NavigationAction action{*url, arguments.option("--main").value_or(*url),
                                  parseKind(*kind)};
    NavigationOutcome outcome = decideNavigationPolicy(action, rules);
    // The page is on top of its stack: a browser target either loads in
    // the page or opens the browser.
    if (outcome.then == NavigationFollowUp::Browser &&
        browserURLStaysInside(outcome.url, rules.lists)) {
        outcome.then = NavigationFollowUp::Load;
    }
    printJson(Value::dict({{"decision", decisionName(outcome.decision)},
                           {"then", followUpName(outcome.then)},
                           {"url", outcome.url}}));
    return kSuccess;
}

int runAdtags(const std::vector<std::string>& words) {
    std::vector<std::string> valued = kCommonValued;
    valued.push_back("--ttl");
    const Arguments arguments(words, valued);
    arguments.allowOnly({"--ttl"});
    const std::string& verb = arguments.require(0, "an adtags command (list, add)");
    if (verb != "list" && verb != "add") throw UsageError("unknown adtags command " + verb);
    // list refuses tag words and --ttl rather than ignoring them.
    if (verb == "list" && (arguments.positional().size() > 1 || arguments.option("--ttl"))) {
        throw UsageError("list takes no tags and no --ttl");
    }
    ToolPlatform tool(arguments);
    Platform& platform = tool.platform();
    if (verb == "add") {
        // Positional word 0 is the verb, so at least one tag must follow it.
        if (arguments.positional().size() < 2) throw UsageError("missing TAG");
        const std::vector<std::string> tags(arguments.positional().begin() + 1,
                                            arguments.positional().end());
        if (const auto ttl = arguments.option("--ttl")) {
            char* end = nullptr;
            const double seconds = std::strtod(ttl->c_str(), &end);
            // !(seconds > 0) also refuses NaN: "0", "-5" and "10s" are usage errors, while "1.5"
            // is accepted.
            if (end == ttl->c_str() || *end != '\0' || !(seconds > 0)) {
                throw UsageError("--ttl takes a number of seconds above 0, not " + *ttl);
            }
            // Every tag of this call shares one expiry, taken once from the clock.
            const Date expiry{platform.clock().now().secondsSince1970 + seconds};
            for (const std::string& tag : tags) {
                WZAdTagAdapter::addTagItem(Value::dict({{WZAdTagAdapter::kTagKey, tag},
                                                        {WZAdTagAdapter::kExpireDateKey, expiry}}),
                                           platform);
            }
        } else {
            // Without --ttl, the adapter's audience path stores the tags and sets their expiry.
            WZAdTagAdapter::addTagsFromGlimrAudience(tags, platform);
        }
        // A failed flush ends the command before the listing, naming the defaults file.
        if (!platform.defaults().flush()) {
            throw CommandError("cannot write " + platform.defaults().file().string());
        }
    }
    printJson(storedTags(platform));
    return kSuccess;
}

}  // namespace ulvo::tool
