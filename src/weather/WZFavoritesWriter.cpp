#include "weather/WZFavoritesWriter.h"

#include <exception>
#include <system_error>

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
    const std::lock_guard lock(mutex_);
    pending_ = std::move(favorites);
    if (running_) return;  // the running worker takes it next
    running_ = true;
    // The previous run has ended (or is about to): it touches nothing after
    // clearing running_.
    if (worker_.joinable()) worker_.join();
    try {
        worker_ = std::thread(&WZFavoritesWriter::run, this);
    } catch (const std::system_error&) {
        // No thread to be had: the change is written here and now.
        running_ = false;
        lastSucceeded_ = write(path_, *pending_);
        pending_.reset();
    }
}

bool WZFavoritesWriter::flush() {
    bool succeeded = true;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !running_; });
        succeeded = lastSucceeded_;
    }
    if (worker_.joinable()) worker_.join();
    return succeeded;
}

void WZFavoritesWriter::run() {
    std::unique_lock lock(mutex_);
    while (pending_) {
        const Array favorites = std::move(*pending_);
        pending_.reset();
        lock.unlock();
        const bool succeeded = write(path_, favorites);
        lock.lock();
        lastSucceeded_ = succeeded;
    }
    running_ = false;
    idle_.notify_all();
}

}  // namespace ulvo
