/*
 * Compiles patterns with ICU's regular-expression engine and lists their matches over UTF-8 text.
 * compile turns the options into ICU flags, converts the pattern to UTF-16 and keeps the opened
 * pattern in a shared Compiled, so copies of a Regex share one pattern. findAll clones that
 * pattern for each search and wraps the UTF-8 input in a UText, so the match state is never shared
 * between calls. Each match records every group's byte offset and bytes.
 */
#include "base/Regex.h"

#include <memory>
#include <utility>

#include "base/IcuLibrary.h"

namespace ulvo {

// The compiled pattern, never matched with itself: each search matches with
// a clone (clones share the pattern, each has its own match state).
struct Regex::Compiled {
    const IcuLibrary& icu;
    URegularExpression* pattern;

    Compiled(const IcuLibrary& library, URegularExpression* compiled)
        : icu(library), pattern(compiled) {}
    ~Compiled() { icu.regexClose(pattern); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
};

namespace {

// Deleters for std::unique_ptr, so every early return in findAll closes the UText and the clone
// through the same library.
struct TextCloser {
    const IcuLibrary* icu;
    void operator()(UText* text) const { icu->textClose(text); }
};

struct MatcherCloser {
    const IcuLibrary* icu;
    void operator()(URegularExpression* matcher) const { icu->regexClose(matcher); }
};

}  // namespace

Regex::Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

std::optional<Regex> Regex::compile(std::string_view pattern, Options options) {
    const IcuLibrary* const icu = IcuLibrary::get();
    // Without the ICU library, compile returns nullopt, as it does for a pattern that does not
    // compile.
    if (!icu) return std::nullopt;
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    const std::u16string text = icu->toUtf16(pattern);
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* const compiled =
        icu->regexOpen(reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), flags, &parseError, &status);
    // A pattern handed back together with a failing status is closed here, so it is not leaked.
    if (U_FAILURE(status) || !compiled) {
        if (compiled) icu->regexClose(compiled);
        return std::nullopt;
    }
    return Regex(std::make_shared<const Compiled>(*icu, compiled));
}

std::vector<Regex::Match> Regex::findAll(std::string_view utf8) const {
    std::vector<Match> matches;
    const IcuLibrary& icu = compiled_->icu;
    // Matching runs over the UTF-8 bytes themselves, so ICU's native indexes
    // are byte offsets into `utf8` and captures are plain substrings of it.
    UErrorCode status = U_ZERO_ERROR;
    // An empty view may carry a null pointer, so "" is passed to give ICU a valid one.
    const std::unique_ptr<UText, TextCloser> input(
        icu.textOpenUTF8(nullptr, utf8.empty() ? "" : utf8.data(),
                         static_cast<int64_t>(utf8.size()), &status),
        TextCloser{&icu});
    const std::unique_ptr<URegularExpression, MatcherCloser> matcher(
        icu.regexClone(compiled_->pattern, &status), MatcherCloser{&icu});
    // One status runs through every call, so a failure at any step gives an empty result.
    if (U_FAILURE(status) || !input || !matcher) return matches;
    icu.regexSetUText(matcher.get(), input.get(), &status);
    const int32_t groupCount = icu.regexGroupCount(matcher.get(), &status);
    if (U_FAILURE(status)) return matches;
    while (icu.regexFindNext(matcher.get(), &status) && U_SUCCESS(status)) {
        Match match;
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (int32_t group = 0; group <= groupCount; ++group) {
            const int64_t start = icu.regexStart64(matcher.get(), group, &status);
            const int64_t end = icu.regexEnd64(matcher.get(), group, &status);
            // A group that took no part in the match has start -1. For example, "(a)|b" matching
            // "b" gives group 1 as absent.
            if (U_FAILURE(status) || start < 0) {
                match.groups.emplace_back();
                continue;
            }
            const auto offset = static_cast<std::size_t>(start);
            match.groups.emplace_back(Capture{
                offset, std::string(utf8.substr(offset, static_cast<std::size_t>(end - start)))});
        }
        // A failure while reading groups drops this partial match and ends the search.
        if (U_FAILURE(status)) break;
        matches.push_back(std::move(match));
    }
    return matches;
}

}  // namespace ulvo
