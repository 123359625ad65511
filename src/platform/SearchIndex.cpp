/*
 * Compares dotted version strings by reading one numeric component at a time from each side until
 * both sides are used up.
 */
#include "platform/SearchIndex.h"

#include <cstdlib>

namespace ulvo {

int compareVersions(std::string_view a, std::string_view b) {
    const auto next = [](std::string_view& text) {
        long number = 0;
        std::size_t i = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits past the cap are read but not added, so two very long components compare
            // equal once both exceed it.
            if (number < 100000000) number = number * 10 + (text[i] - '0');
            ++i;
        }
        while (i < text.size() && text[i] != '.')
            ++i;  // "9b" counts as 9
        text.remove_prefix(i < text.size() ? i + 1 : i);
        return number;
    };
    while (!a.empty() || !b.empty()) {
        const long x = next(a);
        const long y = next(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace ulvo
