// A URI reference (RFC 3986) as a value: strict parse, components as written,
// rebuild and reference resolution.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// Components keep their percent-encoding exactly as written, so an unchanged
// Url rebuilds to the text it was parsed from. Absent components (no "?", no
// "#", no "//") are told apart from empty ones. A Url always holds a valid
// reference: setters refuse values that would break it.
//
// A Url is held as its text and where each component lies in it: one string
// however many components, since programs keep thousands of them (a news
// feed's links). The accessors hand out copies.
class Url {
  public:
    // The whole text must be a URI or a relative reference; nothing is trimmed
    // or escaped. Ports beyond 65535 are refused.
    static std::optional<Url> parse(std::string_view text);

    // True when the reference has a scheme (a URI rather than a relative one).
    bool isAbsolute() const { return schemeEnd_ > 0; }

    std::optional<std::string> scheme() const;
    // The userinfo before "@", absent when there is no "@".
    std::optional<std::string> user() const;
    // Absent when there is no authority; IP literals keep their brackets.
    std::optional<std::string> host() const;
    // Absent when not written, or written empty ("http://h:/").
    std::optional<int> port() const;
    std::string path() const;
    // Without the "?"; "http://h/p?" has an empty query, "http://h/p" none.
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    // Each takes the component in encoded form and returns false, leaving the
    // Url unchanged, when the result would not be a valid reference.
    [[nodiscard]] bool setScheme(std::optional<std::string> scheme);
    // Adds an authority when there is none.
    [[nodiscard]] bool setHost(std::string host);
    [[nodiscard]] bool setPath(std::string path);
    [[nodiscard]] bool setQuery(std::optional<std::string> query);

    std::string toString() const { return text_; }

    // The target of `reference` taken relative to this Url (RFC 3986 section
    // 5.2, strict). Nullopt when this Url is not absolute or the reference is
    // not valid.
    std::optional<Url> resolve(std::string_view reference) const;

    // Same text, same components.
    friend bool operator==(const Url&, const Url&) = default;

  private:
    // The components as separate texts, for the setters.
    struct Components;

    Url() = default;
    Components components() const;
    // Takes the reference made of `wanted` when it parses back to exactly
    // those components.
    [[nodiscard]] bool adopt(const Components& wanted);
    std::optional<std::string> piece(bool present, std::size_t begin, std::size_t end) const;
    // A ":" after the host (the port may still be empty).
    bool hasPort() const { return hasAuthority_ && pathStart_ > hostEnd_; }
    // Where the authority begins (after "//"), when there is one.
    std::size_t authorityStart() const { return (schemeEnd_ > 0 ? schemeEnd_ + 1 : 0) + 2; }

    // The reference as written. Its components, in order: the scheme up to
    // `schemeEnd_` (0: none) and its ":"; when `hasAuthority_`, "//", the user
    // and "@" when the host starts past the authority's start, the host up to
    // `hostEnd_`, and ":" and the port when the path starts past it; the path;
    // "?" and the query up to `queryEnd_` when that lies past the path's end;
    // "#" and the fragment to the end when anything is left.
    std::string text_;
    std::size_t schemeEnd_ = 0;
    std::size_t hostStart_ = 0;
    std::size_t hostEnd_ = 0;
    std::size_t pathStart_ = 0;
    std::size_t pathEnd_ = 0;
    std::size_t queryEnd_ = 0;
    bool hasAuthority_ = false;
};

}  // namespace ulvo
