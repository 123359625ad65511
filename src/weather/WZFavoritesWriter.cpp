#include "weather/WZFavoritesWriter.h"

#include <exception>

#include "base/Plist.h"
#include "base/XmlText.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The same bytes as the property-list encoder, without its node tree: an
// array of dictionaries whose values are all texts.
std::optional<std::string> encodeDirectly(const Array& favorites) {
    std::string out(kXmlHead);
    if (favorites.empty()) return out + "<array/>\n</plist>\n";
    out.reserve(out.size() + favorites.size() * 160);
    out += "<array>\n";
    for (const Value& record : favorites) {
        const Dictionary* fields = record.asDictionary();
        if (!fields) return std::nullopt;
        if (fields->empty()) {
            out += "\t<dict/>\n";
            continue;
        }
        out += "\t<dict>\n";
        for (const auto& [key, value] : *fields) {
            const std::string* text = value.asString();
            // A key to repair could meet another one: the encoder settles that.
            if (!text || !xmltext::holdsOnlyXmlCharacters(key)) return std::nullopt;
            out += "\t\t<key>";
            xmltext::appendEscaped(out, key);
            out += "</key>\n\t\t<string>";
            xmltext::appendEscaped(out, *text);
            out += "</string>\n";
        }
        out += "\t</dict>\n";
    }
    out += "</array>\n</plist>\n";
    return out;
}

}  // namespace

std::optional<std::string> WZFavoritesWriter::encode(const Array& favorites) {
    if (auto direct = encodeDirectly(favorites)) return direct;
    auto encoded = plist::encode(Value(favorites), plist::Format::Xml);
    if (!encoded.hasValue()) return std::nullopt;
    return std::move(encoded.value());
}

WZFavoritesWriter::WZFavoritesWriter(std::filesystem::path path) : file_(std::move(path)) {}

bool WZFavoritesWriter::save(const Array& favorites) {
    try {
        const auto encoded = encode(favorites);
        if (encoded && file_.write(*encoded).ok()) return true;
        Log::format("failed to save favorites {}", Value(favorites).description());
    } catch (const std::exception& error) {
        Log::format("failed to save favorites: {}", error.what());
    }
    return false;
}

bool WZFavoritesWriter::flush() {
    return file_.flush();
}

}  // namespace ulvo
