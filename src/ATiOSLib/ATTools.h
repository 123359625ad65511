// Helpers of the XITI tag: splitting long hits, the multi-hit identifier,
// the escaping and digests its hits use.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace ulvo {

class ATTools {
  public:
    // A hit longer than this is split into numbered pieces.
    static constexpr std::size_t kMaxHitLength = 1600;
    // What a piece may hold, reserve included.
    static constexpr std::size_t kMaxPieceLength = 1500;
    static constexpr std::size_t kPieceReserve = 50;

    // The list-valued parameters and the separator of their elements, in
    // the order the split takes them.
    struct ListParameter {
        std::string_view name;
        std::string_view separator;
    };
    static constexpr std::array<ListParameter, 5> kListParameters = {{
        {"ati", ","},
        {"atc", ","},
        {"pdtl", "%7C"},
        {"stc", ","},
        {"dz", "%7C"},
    }};

    // The pieces of a long hit, each prefixed "&mh=i-N-id", followed (as the
    // last element) by the head of the hit: scheme, host, path and site.
    static std::vector<std::string> splitHit(std::string_view hit, Date now);
    // The same with the time reserve (the length of the current time as
    // "%f") and the multi-hit identifier given.
    static std::vector<std::string> splitHit(std::string_view hit, std::size_t timeReserve,
                                             std::string_view multiHitId);

    // Local hour, minute and second of `now`, then a random number below
    // 10,000,000, all in decimal without padding.
    static std::string mhidSuffixGenerator(Date now);

    // "%f" of a number of seconds.
    static std::string formatSeconds(double seconds);
    // The platform's legacy URL escaping: leaves letters, digits and
    // "!$&'()*+,-./:;=?@_~" as they are and escapes every other byte as
    // "%XX". (The legacy form left "#" too, which cut the rest of a hit
    // off as a fragment; it is escaped here.)
    static std::string addPercentEscapes(std::string_view text);
    // MD5 as 32 upper-case hexadecimal digits.
    static std::string md5Hash(std::string_view text);
    // SHA-256 as 64 lower-case hexadecimal digits.
    static std::string sha256Value(std::string_view text);
    // Every space removed, lower-cased.
    static std::string removeSpaces(std::string_view text);
    // A new random UUID, upper-case (base/Uuid.h).
    static std::string uuidString();
    static std::string replaceAll(std::string text, std::string_view from, std::string_view to);
};

}  // namespace ulvo
