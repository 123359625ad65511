// Regular expressions with ICU syntax and semantics, the platform's engine.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvo {

// A compiled pattern. Immutable: copies share it, and any thread may match
// with it at the same time as others.
class Regex {
  public:
    struct Options {
        bool caseInsensitive = false;
        bool dotAll = false;     // "." also matches line terminators
        bool multiline = false;  // "^" and "$" match at every line
    };

    // A matched piece of the input: its byte offset in the UTF-8 text and its
    // bytes.
    struct Capture {
        std::size_t offset = 0;
        std::string text;
        friend bool operator==(const Capture&, const Capture&) = default;
    };

    struct Match {
        // Index 0 is the whole match, index i capture group i; a group that
        // took no part in the match is absent.
        std::vector<std::optional<Capture>> groups;
        const Capture& whole() const { return *groups.front(); }
    };

    // Nullopt when the pattern does not compile.
    static std::optional<Regex> compile(std::string_view pattern, Options options);
    static std::optional<Regex> compile(std::string_view pattern) { return compile(pattern, {}); }

    // All non-overlapping matches, left to right. Should the engine give up
    // (its backtracking stack limit), the matches found before that point.
    std::vector<Match> findAll(std::string_view utf8) const;

  private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled);

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace ulvo
