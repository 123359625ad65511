/*
 * Looks up HTTP headers by name while ignoring ASCII case, returning the first match, and derives
 * a response's media type from Content-Type by dropping parameters, trimming whitespace and
 * lower-casing.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>

namespace ulvo {

namespace {
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::string HttpResponse::mediaType() const {
    const auto type = header("Content-Type");
    if (!type) return {};
    // find gives npos when there is no ';', and substr then keeps the whole value; for example "
    // Text/HTML; charset=utf-8" becomes " Text/HTML" here and "text/html" once trimmed and
    // lowered.
    std::string media = type->substr(0, type->find(';'));
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    media.erase(media.begin(), std::find_if(media.begin(), media.end(), notSpace));
    media.erase(std::find_if(media.rbegin(), media.rend(), notSpace).base(), media.end());
    std::transform(media.begin(), media.end(), media.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return media;
}

}  // namespace ulvo
