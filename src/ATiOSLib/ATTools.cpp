/*
 * Cuts an over-long hit into numbered pieces and supplies the small text helpers the tag uses.
 * splitHit(hit, now) derives the time reserve and multi-hit identifier from the clock and passes
 * them to the three-argument form. That form pulls the list-valued parameters out of the hit,
 * packs the remaining components into pieces, then appends the list elements, numbers every piece
 * and puts the head last. The other functions wrap the percent-escaping, digest and UUID helpers
 * or edit strings locally.
 */
#include "ATiOSLib/ATTools.h"

#include <charconv>
#include <ctime>
#include <random>

#include "base/Digest.h"
#include "base/PercentEscape.h"
#include "base/Uuid.h"

namespace ulvo {

namespace {

std::mt19937_64& randomEngine() {
    // One engine per thread, seeded once from random_device, so concurrent callers share no state
    // and need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// Keeps empty parts: "a,,b" split at "," gives "a", "", "b", and an empty text gives one empty
// part. The views point into text, which must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

struct CollectedList {
    std::string_view name;
    std::string_view separator;
    std::vector<std::string> elements;
};

}  // namespace

std::vector<std::string> ATTools::splitHit(std::string_view hit, Date now) {
    const auto seconds = now.secondsSince1970;
    return splitHit(hit, formatSeconds(seconds).size(), mhidSuffixGenerator(now));
}

std::vector<std::string> ATTools::splitHit(std::string_view hit, std::size_t timeReserve,
                                           std::string_view multiHitId) {
    // Every length test below adds this reserve to the piece's text.
    const std::size_t reserve = timeReserve + kPieceReserve;
    std::string rest(hit);

    // Take the list parameters out of the hit, cut into their elements.
    std::vector<CollectedList> lists;
    // Only the first occurrence of each list parameter is taken out, and only when it follows "&";
    // a parameter right after "?" stays among the components.
    for (const auto& [name, separator] : kListParameters) {
        const std::string marker = "&" + std::string(name) + "=";
        const std::size_t at = rest.find(marker);
        if (at == std::string::npos) continue;
        const std::size_t valueStart = at + marker.size();
        std::size_t valueEnd = rest.find('&', valueStart);
        if (valueEnd == std::string::npos) valueEnd = rest.size();
        CollectedList list{name, separator, {}};
        for (const auto element :
             splitAt(std::string_view(rest).substr(valueStart, valueEnd - valueStart), separator)) {
            list.elements.emplace_back(element);
        }
        // Erasing from the marker's "&" up to the next "&" keeps the rest well formed:
        // "a&ati=x,y&b" becomes "a&b".
        rest.erase(at, valueEnd - at);
        lists.push_back(std::move(list));
    }

    std::vector<std::string_view> components = splitAt(rest, "&");
    // The pieces get their own first-attempt time when they are sent.
    if (components.size() > 1 && components.back().find("olt") != std::string_view::npos) {
        components.pop_back();
    }
    // Everything before the first "&" is the head, which ATTagOperation later puts in front of
    // every piece.
    const std::string head(components.front());
    components.erase(components.begin());

    // Starts with one empty piece, so a hit with only a head still yields one numbered piece.
    std::vector<std::string> pieces(1);
    for (const auto component : components) {
        const std::size_t last = pieces.back().size();
        // With a 17-character time the reserve is 67; a 1,440-character component after a
        // 100-character piece gives 1,607 > 1500, so a new piece starts, and since 1,440 + 67 ≥
        // 1500 the component is cut and flagged "&mherr=1".
        if (reserve + component.size() + last > kMaxPieceLength) {
            if (component.size() + reserve >= kMaxPieceLength) {
                pieces.push_back("&mherr=1" + std::string(component.substr(0, kMaxPieceLength)));
            } else {
                pieces.push_back("&" + std::string(component));
            }
        } else {
            pieces.back() += '&';
            pieces.back() += component;
        }
    }

    for (const auto& list : lists) {
        // The piece that already holds "&name=" for this list, if any.
        std::size_t openIn = std::string::npos;
        for (const auto& element : list.elements) {
            const std::string& current = pieces.back();
            // Unlike the components, list elements count the head's length too.
            if (reserve + current.size() + head.size() + element.size() > kMaxPieceLength) {
                const bool tooLong = head.size() + element.size() + reserve >= kMaxPieceLength;
                pieces.push_back("&" + std::string(list.name) + "=" +
                                 (tooLong ? std::string("mherr=1") : element) +
                                 std::string(list.separator));
                openIn = pieces.size() - 1;
            } else {
                // openIn is the piece that already has "&name=", so elements that still fit join
                // it without repeating the name.
                if (openIn != pieces.size() - 1) {
                    pieces.back() += "&" + std::string(list.name) + "=";
                    openIn = pieces.size() - 1;
                }
                pieces.back() += element;
                pieces.back() += list.separator;
            }
        }
    }

    // Numbering waits until every piece exists, since N is the final count: the second of three
    // starts "&mh=2-3-id".
    const std::string count = std::to_string(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].insert(
            0, "&mh=" + std::to_string(i + 1) + "-" + count + "-" + std::string(multiHitId));
    }
    pieces.push_back(head);
    return pieces;
}

std::string ATTools::mhidSuffixGenerator(Date now) {
    const auto seconds = static_cast<std::time_t>(now.secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Both bounds are inclusive, so the values run from 0 to 9,999,999.
    std::uniform_int_distribution<unsigned long> below(0, 9'999'999);
    // No padding: local 9:05:07 with random 42 gives "95742".
    return std::to_string(local.tm_hour) + std::to_string(local.tm_min) +
           std::to_string(local.tm_sec) + std::to_string(below(randomEngine()));
}

std::string ATTools::formatSeconds(double seconds) {
    // The same text as printf's "%f", without its locale and its cost; room
    // for the longest double written out.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    // If the conversion fails, ptr falls back to the buffer's start and the result is empty.
    return std::string(text, result.ec == std::errc{} ? result.ptr : text);
}

std::string ATTools::addPercentEscapes(std::string_view text) {
    return percentEscape(text, "!$&'()*+,-./:;=?@_~");
}

std::string ATTools::md5Hash(std::string_view text) {
    return md5Hex(text, HexCase::Upper);
}

std::string ATTools::sha256Value(std::string_view text) {
    return sha256Hex(text, HexCase::Lower);
}

std::string ATTools::removeSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ') continue;
        // Only ASCII capitals are lowered; other bytes pass unchanged.
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string ATTools::uuidString() {
    return randomUuid();
}

std::string ATTools::replaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position, so the text comes back unchanged.
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // The search resumes after the replacement, so replacing "a" with "aa" in "a" gives "aa"
        // and does not loop.
        at += to.size();
    }
    return text;
}

}  // namespace ulvo
