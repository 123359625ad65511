/*
 * Looks at a document's first bytes to name its encoding. UTF-32 byte patterns are checked first,
 * then the encoding pseudo-attribute of an XML declaration. An empty name means the parser
 * decides. Nothing is returned while the head is too short to decide and more may come, so the
 * caller keeps buffering. A declaration with no "?>" by kMaxDeclaration bytes, or by the end, is
 * given up as empty.
 */
#include "news/XmlEncodingSniffer.h"

#include <algorithm>
#include <array>

namespace ulvo {

namespace {

using namespace std::string_view_literals;

// A declaration longer than this is left to the parser to judge.
constexpr std::size_t kMaxDeclaration = 1024;

// XML's four white-space characters only, independent of locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ASCII-only case folding; the four-iterator std::equal also requires equal lengths.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The value of the encoding pseudo-attribute of a declaration's text, empty
// when it has none.
std::string declaredEncoding(std::string_view declaration) {
    for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
         at = declaration.find("encoding", at + 1)) {
        // The word must follow white space, so a name such as "myencoding" is passed over and the
        // search resumes one byte later.
        if (at == 0 || !isSpace(declaration[at - 1])) continue;
        std::size_t i = at + "encoding"sv.size();
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        // Without '=' and then a quote, the next occurrence is tried.
        if (i >= declaration.size() || declaration[i] != '=') continue;
        ++i;
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
        const std::size_t end = declaration.find(declaration[i], i + 1);
        // An unclosed quote gives empty, as if no encoding were declared.
        if (end == std::string_view::npos) return {};
        // For example version="1.0" encoding='windows-1252' yields windows-1252, in its written
        // case.
        return std::string(declaration.substr(i + 1, end - i - 1));
    }
    return {};
}

}  // namespace

std::optional<std::string> sniffXmlEncoding(std::string_view head, bool complete) {
    // Fewer than four bytes cannot rule out the UTF-32 patterns, so this waits unless the document
    // has ended.
    if (head.size() < 4 && !complete) return std::nullopt;
    const auto startsWith = [&](std::string_view bytes) { return head.starts_with(bytes); };
    if (startsWith("\x00\x00\xFE\xFF"sv) || startsWith("\xFF\xFE\x00\x00"sv)) return "UTF-32";
    // Without a mark, the position of '<' among three zero bytes fixes the byte order.
    if (startsWith("\x00\x00\x00<"sv)) return "UTF-32BE";
    if (startsWith("<\x00\x00\x00"sv)) return "UTF-32LE";

    constexpr std::string_view kOpening = "<?xml";
    if (!startsWith(kOpening)) {
        // Still possibly the start of a declaration.
        if (!complete && kOpening.starts_with(head)) return std::nullopt;
        return std::string();
    }
    const std::size_t end = head.find("?>");
    if (end == std::string_view::npos) {
        if (!complete && head.size() < kMaxDeclaration) return std::nullopt;
        return std::string();
    }
    // Only the text between "<?xml" and the first "?>" is searched.
    return declaredEncoding(head.substr(kOpening.size(), end - kOpening.size()));
}

// "utf-8" counts too, since case is ignored.
bool isBuiltInXmlEncoding(std::string_view name) {
    static constexpr std::array kBuiltIn = {"UTF-8"sv,    "UTF-16"sv,     "UTF-16BE"sv,
                                            "UTF-16LE"sv, "ISO-8859-1"sv, "US-ASCII"sv};
    return std::any_of(kBuiltIn.begin(), kBuiltIn.end(),
                       [&](std::string_view known) { return equalsIgnoringCase(name, known); });
}

}  // namespace ulvo
