#include "base/Url.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace ulvo {

namespace {

constexpr int kMaxPort = 65535;

// One uriparser parse, freed with its owner.
class ParsedUri {
  public:
    explicit ParsedUri(std::string_view text) {
        // uriparser wants a valid pointer even for the empty reference.
        const char* first = text.empty() ? "" : text.data();
        const char* errorPos = nullptr;
        valid_ = uriParseSingleUriExA(&uri_, first, first + text.size(), &errorPos) == URI_SUCCESS;
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
    ~ParsedUri() {
        if (valid_) uriFreeUriMembersA(&uri_);
    }

    bool valid() const { return valid_; }
    const UriUriA* get() const { return &uri_; }

  private:
    UriUriA uri_{};
    bool valid_ = false;
};

// The result of resolving one reference against a base.
class ResolvedUri {
  public:
    ResolvedUri(const ParsedUri& reference, const ParsedUri& base) {
        resolved_ = uriAddBaseUriExA(&uri_, reference.get(), base.get(), URI_RESOLVE_STRICTLY) ==
                    URI_SUCCESS;
    }
    ResolvedUri(const ResolvedUri&) = delete;
    ResolvedUri& operator=(const ResolvedUri&) = delete;
    ~ResolvedUri() {
        if (resolved_) uriFreeUriMembersA(&uri_);
    }

    std::optional<std::string> toString() const {
        if (!resolved_) return std::nullopt;
        int length = 0;
        if (uriToStringCharsRequiredA(&uri_, &length) != URI_SUCCESS) return std::nullopt;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        if (uriToStringA(text.data(), &uri_, length + 1, nullptr) != URI_SUCCESS) {
            return std::nullopt;
        }
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

  private:
    UriUriA uri_{};
    bool resolved_ = false;
};

// Text up to the first of `stops` (or all of it); `text` keeps the rest.
std::string_view takeUntil(std::string_view& text, std::string_view stops) {
    const std::size_t end = std::min(text.find_first_of(stops), text.size());
    const std::string_view head = text.substr(0, end);
    text.remove_prefix(end);
    return head;
}

std::optional<int> portNumber(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        value > kMaxPort) {
        return std::nullopt;
    }
    return value;
}

// Character classes of RFC 3986, for the shortcut below.
enum CharClass : unsigned char {
    kSchemeChar = 1,  // ALPHA DIGIT "+" "-" "."
    kHostChar = 2,    // unreserved, sub-delims (a reg-name without "%")
    kPathChar = 4,    // pchar and "/" (without "%")
    kQueryChar = 8,   // pchar, "/" and "?" (without "%"); the fragment's too
};

constexpr std::array<unsigned char, 256> makeCharClasses() {
    std::array<unsigned char, 256> classes{};
    const auto add = [&classes](std::string_view chars, unsigned char mask) {
        for (const char c : chars)
            classes[static_cast<unsigned char>(c)] |= mask;
    };
    constexpr std::string_view alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view digit = "0123456789";
    constexpr std::string_view unreservedMarks = "-._~";
    constexpr std::string_view subDelims = "!$&'()*+,;=";
    add(alpha, kSchemeChar | kHostChar | kPathChar | kQueryChar);
    add(digit, kSchemeChar | kHostChar | kPathChar | kQueryChar);
    add("+-.", kSchemeChar);
    add(unreservedMarks, kHostChar | kPathChar | kQueryChar);
    add(subDelims, kHostChar | kPathChar | kQueryChar);
    add(":@/", kPathChar | kQueryChar);
    add("?", kQueryChar);
    return classes;
}

constexpr std::array<unsigned char, 256> kCharClasses = makeCharClasses();

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the longest prefix of `text` made of characters of `mask` and
// percent-escapes; stops early (leaving `bad` set) at a "%" without two hex
// digits.
std::size_t spanOf(std::string_view text, unsigned char mask, bool& bad) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (kCharClasses[static_cast<unsigned char>(c)] & mask) {
            ++i;
        } else if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                bad = true;
                return i;
            }
            i += 3;
        } else {
            break;
        }
    }
    return i;
}

// The components of a reference as views into its text; absent ones unset.
struct Split {
    std::optional<std::string_view> scheme, user, host, port;
    std::string_view path;
    std::optional<std::string_view> query, fragment;
};

// The usual absolute URL ("scheme://host[:port]/path?query#fragment", no
// user, no IP literal) in one pass, without uriparser: every text this
// accepts is valid RFC 3986, and the split is the same as splitReference's.
// Any other text (a relative reference, a user, brackets, a stray character)
// is left to the full parser: nullopt.
std::optional<Split> splitUsualUrl(std::string_view text) {
    Split parts;
    bool bad = false;
    const std::size_t schemeEnd = spanOf(text, kSchemeChar, bad);
    if (schemeEnd == 0 || !isAlpha(text[0]) || text.substr(schemeEnd, 3) != "://") {
        return std::nullopt;
    }
    parts.scheme = text.substr(0, schemeEnd);
    std::string_view rest = text.substr(schemeEnd + 3);
    // A host without "%": escapes there are left to the full parser.
    std::size_t hostEnd = 0;
    while (hostEnd < rest.size() &&
           (kCharClasses[static_cast<unsigned char>(rest[hostEnd])] & kHostChar)) {
        ++hostEnd;
    }
    if (hostEnd == 0) return std::nullopt;
    parts.host = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd);
    if (rest.starts_with(':')) {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (digits == 1 || digits > 6) return std::nullopt;
        parts.port = rest.substr(1, digits - 1);
        rest.remove_prefix(digits);
    }
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
        return std::nullopt;
    }
    const std::size_t pathEnd = spanOf(rest, kPathChar, bad);
    if (bad) return std::nullopt;
    parts.path = rest.substr(0, pathEnd);
    rest.remove_prefix(pathEnd);
    for (auto* part : {&parts.query, &parts.fragment}) {
        const char mark = part == &parts.query ? '?' : '#';
        if (!rest.starts_with(mark)) continue;
        const std::size_t end = spanOf(rest.substr(1), kQueryChar, bad);
        if (bad) return std::nullopt;
        *part = rest.substr(1, end);
        rest.remove_prefix(end + 1);
    }
    if (!rest.empty()) return std::nullopt;
    return parts;
}

// Any reference: uriparser decides validity; the split itself is the one of
// RFC 3986 appendix B, which on valid text yields the components exactly as
// written. Nullopt when the text is not a reference.
std::optional<Split> splitReference(std::string_view text) {
    if (!ParsedUri(text).valid()) return std::nullopt;
    Split parts;
    std::string_view rest = text;
    if (const std::size_t colon = rest.find(':');
        colon != std::string_view::npos && colon > 0 && colon < rest.find_first_of("/?#")) {
        parts.scheme = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::string_view authority = takeUntil(rest, "/?#");
        if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
            parts.user = authority.substr(0, at);
            authority.remove_prefix(at + 1);
        }
        // A port follows the last ":" unless that ":" is inside an IP literal.
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos &&
            (authority.front() != '[' || colon > authority.rfind(']'))) {
            parts.port = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
        }
        parts.host = authority;
    }
    parts.path = takeUntil(rest, "?#");
    if (rest.starts_with('?')) {
        rest.remove_prefix(1);
        parts.query = takeUntil(rest, "#");
    }
    if (rest.starts_with('#')) parts.fragment = rest.substr(1);
    return parts;
}

}  // namespace

struct Url::Components {
    std::optional<std::string> scheme, user, host, port;
    std::string path;
    std::optional<std::string> query, fragment;

    friend bool operator==(const Components&, const Components&) = default;

    // Recomposition as in RFC 3986 section 5.3.
    std::string text() const {
        std::string text;
        if (scheme) text += *scheme + ':';
        if (host) {
            text += "//";
            if (user) text += *user + '@';
            text += *host;
            if (port) text += ':' + *port;
        }
        text += path;
        if (query) text += '?' + *query;
        if (fragment) text += '#' + *fragment;
        return text;
    }
};

std::optional<Url> Url::parse(std::string_view text) {
    std::optional<Split> parts = splitUsualUrl(text);
    if (!parts) parts = splitReference(text);
    if (!parts || (parts->port && !parts->port->empty() && !portNumber(*parts->port))) {
        return std::nullopt;
    }
    // The views lie in `text`, so where they start is their offset.
    const auto offset = [&text](std::string_view part) {
        return static_cast<std::size_t>(part.data() - text.data());
    };
    Url url;
    url.text_ = std::string(text);
    url.schemeEnd_ = parts->scheme ? parts->scheme->size() : 0;
    url.pathStart_ = offset(parts->path);
    url.pathEnd_ = url.pathStart_ + parts->path.size();
    url.hasAuthority_ = parts->host.has_value();
    url.hostStart_ = parts->host ? offset(*parts->host) : url.pathStart_;
    url.hostEnd_ = url.hostStart_ + (parts->host ? parts->host->size() : 0);
    url.queryEnd_ = parts->query ? offset(*parts->query) + parts->query->size() : url.pathEnd_;
    return url;
}

std::optional<std::string> Url::piece(bool present, std::size_t begin, std::size_t end) const {
    if (!present) return std::nullopt;
    return text_.substr(begin, end - begin);
}

std::optional<std::string> Url::scheme() const {
    return piece(schemeEnd_ > 0, 0, schemeEnd_);
}

std::optional<std::string> Url::user() const {
    const std::size_t start = authorityStart();
    return piece(hasAuthority_ && hostStart_ > start, start, hostStart_ - 1);
}

std::optional<std::string> Url::host() const {
    return piece(hasAuthority_, hostStart_, hostEnd_);
}

std::string Url::path() const {
    return text_.substr(pathStart_, pathEnd_ - pathStart_);
}

std::optional<std::string> Url::query() const {
    return piece(queryEnd_ > pathEnd_, pathEnd_ + 1, queryEnd_);
}

std::optional<std::string> Url::fragment() const {
    return piece(queryEnd_ < text_.size(), queryEnd_ + 1, text_.size());
}

std::optional<int> Url::port() const {
    if (!hasPort()) return std::nullopt;
    return portNumber(std::string_view(text_).substr(hostEnd_ + 1, pathStart_ - hostEnd_ - 1));
}

Url::Components Url::components() const {
    const std::optional<std::string> port = piece(hasPort(), hostEnd_ + 1, pathStart_);
    return Components{scheme(), user(), host(), port, path(), query(), fragment()};
}

bool Url::setScheme(std::optional<std::string> scheme) {
    Components wanted = components();
    wanted.scheme = std::move(scheme);
    return adopt(wanted);
}

bool Url::setHost(std::string host) {
    Components wanted = components();
    wanted.host = std::move(host);
    return adopt(wanted);
}

bool Url::setPath(std::string path) {
    Components wanted = components();
    wanted.path = std::move(path);
    return adopt(wanted);
}

bool Url::setQuery(std::optional<std::string> query) {
    Components wanted = components();
    wanted.query = std::move(query);
    return adopt(wanted);
}

bool Url::adopt(const Components& wanted) {
    // A component is acceptable when the rebuilt text parses back to exactly
    // the same components: this rejects bad characters and also delimiters
    // that would move text into a neighbouring component.
    std::optional<Url> reparsed = parse(wanted.text());
    if (!reparsed || reparsed->components() != wanted) return false;
    *this = std::move(*reparsed);
    return true;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    if (!isAbsolute()) return std::nullopt;
    const std::string baseText = toString();
    const ParsedUri base(baseText);
    const ParsedUri relative(reference);
    if (!base.valid() || !relative.valid()) return std::nullopt;
    const std::optional<std::string> target = ResolvedUri(relative, base).toString();
    if (!target) return std::nullopt;
    return parse(*target);
}

}  // namespace ulvo
