#include "base/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <utility>

namespace ulvo {

struct Regex::Compiled {
    std::unique_ptr<const icu::RegexPattern> pattern;
};

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

}  // namespace

Regex::Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

std::optional<Regex> Regex::compile(std::string_view pattern, Options options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    std::unique_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(text, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    return Regex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

std::vector<Regex::Match> Regex::findAll(std::string_view utf8) const {
    std::vector<Match> matches;
    // Matching runs over the UTF-8 bytes themselves, so ICU's native indexes
    // are byte offsets into `utf8` and captures are plain substrings of it.
    // The matcher is per call: matchers hold state, the pattern does not.
    UErrorCode status = U_ZERO_ERROR;
    const UTextPtr input(utext_openUTF8(nullptr, utf8.empty() ? "" : utf8.data(),
                                        static_cast<int64_t>(utf8.size()), &status));
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    if (U_FAILURE(status) || !input || !matcher) return matches;
    matcher->reset(input.get());
    const int32_t groupCount = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (int32_t group = 0; group <= groupCount; ++group) {
            const int64_t start = matcher->start64(group, status);
            const int64_t end = matcher->end64(group, status);
            if (U_FAILURE(status) || start < 0) {
                match.groups.emplace_back();
                continue;
            }
            const auto offset = static_cast<std::size_t>(start);
            match.groups.emplace_back(Capture{
                offset, std::string(utf8.substr(offset, static_cast<std::size_t>(end - start)))});
        }
        if (U_FAILURE(status)) break;
        matches.push_back(std::move(match));
    }
    return matches;
}

}  // namespace ulvo
