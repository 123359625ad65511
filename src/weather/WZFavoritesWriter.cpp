#include "weather/WZFavoritesWriter.h"

#include <exception>

#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Texts the direct form writes as the property-list encoder would: no
// control characters but tab and line feed.
bool isPlainText(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n') return false;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// The same bytes as the property-list encoder, without its node tree: an
// array of dictionaries whose values are all plain texts.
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
            if (!text || !isPlainText(key) || !isPlainText(*text)) return std::nullopt;
            out += "\t\t<key>";
            appendEscaped(out, key);
            out += "</key>\n\t\t<string>";
            appendEscaped(out, *text);
            out += "</string>\n";
        }
        out += "\t</dict>\n";
    }
    out += "</array>\n</plist>\n";
    return out;
}

bool write(const std::filesystem::path& path, const Array& favorites) {
    try {
        const auto encoded = WZFavoritesWriter::encode(favorites);
        if (encoded && !files::writeAtomically(path, *encoded)) return true;
        Log::format("failed to save favorites {}", Value(favorites).description());
    } catch (const std::exception& error) {
        Log::format("failed to save favorites: {}", error.what());
    }
    return false;
}

}  // namespace

std::optional<std::string> WZFavoritesWriter::encode(const Array& favorites) {
    if (auto direct = encodeDirectly(favorites)) return direct;
    auto encoded = plist::encode(Value(favorites), plist::Format::Xml);
    if (!encoded.hasValue()) return std::nullopt;
    return std::move(encoded.value());
}

WZFavoritesWriter::WZFavoritesWriter(std::filesystem::path path) : path_(std::move(path)) {}

WZFavoritesWriter::~WZFavoritesWriter() {
    flush();
}

void WZFavoritesWriter::save(Array favorites) {
    worker_.post(
        [path = path_, favorites = std::move(favorites)] { return write(path, favorites); });
}

bool WZFavoritesWriter::flush() {
    return worker_.flush();
}

}  // namespace ulvo
