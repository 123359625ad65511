// splitHit on arbitrary parameters behind a real head: every piece hit stays
// within 1600 characters with its head, and no parameter is lost without a
// trace (each is in a piece, or its piece is marked with mherr).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ATiOSLib/ATTools.h"

namespace {

constexpr std::string_view kHead = "http://logc1.xiti.com/hit.xitif?s=123456";
constexpr std::size_t kTimeReserve = 17;                   // "1800000000.000000"
constexpr std::string_view kMultiHitId = "2359599999999";  // the longest one

void check(bool condition) {
    if (!condition) std::abort();
}

bool inAnyPiece(const std::vector<std::string>& pieces, const std::string& text) {
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].find(text) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + separator.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A hit always goes on with its version after the head.
    const std::string hit = std::string(kHead) + "&vtag=1.8.001" +
                            std::string(reinterpret_cast<const char*>(data), size);
    const auto pieces = ulvo::ATTools::splitHit(hit, kTimeReserve, kMultiHitId);
    check(pieces.size() >= 2);
    check(pieces.back() == kHead);
    const std::string count = std::to_string(pieces.size() - 1);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        check(pieces.back().size() + pieces[i].size() <= ulvo::ATTools::kMaxHitLength);
        const std::string prefix =
            "&mh=" + std::to_string(i + 1) + "-" + count + "-" + std::string(kMultiHitId);
        check(pieces[i].compare(0, prefix.size(), prefix) == 0);
    }

    // The list parameters, as the split takes them out.
    std::string rest = hit;
    for (const auto& [name, separator] : ulvo::ATTools::kListParameters) {
        const std::string marker = "&" + std::string(name) + "=";
        const std::size_t at = rest.find(marker);
        if (at == std::string::npos) continue;
        std::size_t end = rest.find('&', at + marker.size());
        if (end == std::string::npos) end = rest.size();
        for (const auto& element :
             split(rest.substr(at + marker.size(), end - at - marker.size()), separator)) {
            const bool tooLong =
                kHead.size() + element.size() + kTimeReserve + ulvo::ATTools::kPieceReserve >=
                ulvo::ATTools::kMaxPieceLength;
            check(tooLong ? inAnyPiece(pieces, "mherr=1" + std::string(separator))
                          : inAnyPiece(pieces, element + std::string(separator)));
        }
        rest.erase(at, end - at);
    }
    // The plain parameters; a trailing first-attempt time is dropped on purpose.
    auto components = split(rest, "&");
    if (components.size() > 1 && components.back().find("olt") != std::string::npos) {
        components.pop_back();
    }
    for (std::size_t i = 1; i < components.size(); ++i) {
        const std::string& component = components[i];
        check(inAnyPiece(pieces, "&" + component) ||
              inAnyPiece(pieces, "&mherr=1" + component.substr(0, 1500)));
    }
    return 0;
}
