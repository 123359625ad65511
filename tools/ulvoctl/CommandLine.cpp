/*
 * Splits a command's words into positional words, valued options and flags, and builds the
 * platform that a command runs on. Each command builds one Arguments from its words and the names
 * that take a value. It then calls allowOnly to reject unknown names, and require, option and flag
 * to read the rest. ToolPlatform reads --info-plist and --home, wires in the system clock, a curl
 * HTTP client and a headless main queue. On destruction it waits for HTTP, releases shared
 * instances and flushes the defaults, in that order.
 */
#include "CommandLine.h"

#include <algorithm>

#include "platform/headless/HeadlessMainQueue.h"
#include "platform/linux/CurlHttpClient.h"

namespace ulvo::tool {

Arguments::Arguments(const std::vector<std::string>& words,
                     const std::vector<std::string>& valued) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A word without a leading "--", and the bare "--" itself, is positional. "--" does not
        // end option parsing: later "--x" words are still options.
        if (word.rfind("--", 0) != 0 || word == "--") {
            positional_.push_back(word);
            continue;
        }
        // Split at the first '=': "--home=/a=b" gives name "--home" and value "/a=b". This works
        // for any name, not only those in valued, and "--x=" stores an empty value.
        if (const auto equals = word.find('='); equals != std::string::npos) {
            options_.emplace(word.substr(0, equals), word.substr(equals + 1));
            continue;
        }
        // A valued name takes the next word whatever it looks like, so "--home --help" stores
        // "--help" as the home.
        if (std::find(valued.begin(), valued.end(), word) != valued.end()) {
            if (i + 1 >= words.size()) throw UsageError(word + " needs a value");
            options_.emplace(word, words[++i]);
            continue;
        }
        // Any other "--" word is a flag; repeats are kept.
        flags_.push_back(word);
    }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    // The multimap keeps equal keys in insertion order, so the range's last entry is the last one
    // given.
    const auto range = options_.equal_range(name);
    if (range.first == range.second) return std::nullopt;
    return std::prev(range.second)->second;  // the last one wins
}

// Returns every value for the name in the order given; the vector is empty when the name is
// absent.
std::vector<std::string> Arguments::options(const std::string& name) const {
    std::vector<std::string> values;
    const auto range = options_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

bool Arguments::flag(const std::string& name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

void Arguments::allowOnly(const std::vector<std::string>& known) const {
    // A name passes if the command lists it or it is one of the common options or flags. Options
    // and flags are checked against the same lists.
    const auto isKnown = [&](const std::string& name) {
        return std::find(known.begin(), known.end(), name) != known.end() ||
               std::find(kCommonValued.begin(), kCommonValued.end(), name) != kCommonValued.end() ||
               std::find(kCommonFlags.begin(), kCommonFlags.end(), name) != kCommonFlags.end();
    };
    for (const auto& [name, value] : options_) {
        if (!isKnown(name)) throw UsageError("unknown option " + name);
    }
    for (const auto& name : flags_) {
        if (!isKnown(name)) throw UsageError("unknown option " + name);
    }
}

const std::string& Arguments::require(std::size_t index, const std::string& what) const {
    // Index 0 is the command's verb in every caller, so its arguments start at 1.
    if (index >= positional_.size()) throw UsageError("missing " + what);
    return positional_[index];
}

ToolPlatform::ToolPlatform(const Arguments& arguments, Access access) {
    // Without --info-plist an empty path goes to BundleInfo::locate.
    const auto infoPath = BundleInfo::locate(arguments.option("--info-plist").value_or(""));
    auto info = BundleInfo::load(infoPath);
    if (!info.hasValue()) throw CommandError("cannot read " + info.error().message);
    const AppHome home =
        arguments.option("--home") ? AppHome(*arguments.option("--home")) : AppHome::defaultHome();
    auto clock = std::make_shared<SystemClock>();
    http_ = std::make_shared<CurlHttpClient>();
    platform_ = std::make_shared<Platform>(
        home, std::make_shared<const BundleInfo>(std::move(info).value()), clock,
        std::make_shared<HeadlessMainQueue>(clock), http_,
        access == Access::ReadOnly ? UserDefaults::Unreadable::Keep
                                   : UserDefaults::Unreadable::MoveAside);
}

ToolPlatform::~ToolPlatform() {
    // Outstanding requests finish first, so work they complete happens before shared instances are
    // released and the defaults are written.
    http_->waitForAll();
    platform_->releaseSharedInstances();
    platform_->defaults().flush();
}

void ToolPlatform::waitForNetwork() {
    // Blocks until the HTTP client has no request in flight.
    http_->waitForAll();
}

}  // namespace ulvo::tool
