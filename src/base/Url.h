// A URI reference (RFC 3986) as a value: strict parse, components as written,
// rebuild and reference resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// Components keep their percent-encoding exactly as written, so an unchanged
// Url rebuilds to the text it was parsed from. Absent components (no "?", no
// "#", no "//") are told apart from empty ones. A Url always holds a valid
// reference: setters refuse values that would break it.
class Url {
  public:
    // The whole text must be a URI or a relative reference; nothing is trimmed
    // or escaped. Ports beyond 65535 are refused.
    static std::optional<Url> parse(std::string_view text);

    // True when the reference has a scheme (a URI rather than a relative one).
    bool isAbsolute() const { return scheme_.has_value(); }

    const std::optional<std::string>& scheme() const { return scheme_; }
    // The userinfo before "@", absent when there is no "@".
    const std::optional<std::string>& user() const { return user_; }
    // Absent when there is no authority; IP literals keep their brackets.
    const std::optional<std::string>& host() const { return host_; }
    // Absent when not written, or written empty ("http://h:/").
    std::optional<int> port() const;
    const std::string& path() const { return path_; }
    // Without the "?"; "http://h/p?" has an empty query, "http://h/p" none.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // Each takes the component in encoded form and returns false, leaving the
    // Url unchanged, when the result would not be a valid reference.
    [[nodiscard]] bool setScheme(std::optional<std::string> scheme);
    // Adds an authority when there is none.
    [[nodiscard]] bool setHost(std::string host);
    [[nodiscard]] bool setPath(std::string path);
    [[nodiscard]] bool setQuery(std::optional<std::string> query);

    std::string toString() const;

    // The target of `reference` taken relative to this Url (RFC 3986 section
    // 5.2, strict). Nullopt when this Url is not absolute or the reference is
    // not valid.
    std::optional<Url> resolve(std::string_view reference) const;

    friend bool operator==(const Url&, const Url&) = default;

  private:
    Url() = default;
    [[nodiscard]] bool adopt(const Url& candidate);

    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> host_;
    std::optional<std::string> port_;  // digits as written
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace ulvo
