/*
 * Encodes the favourites as XML property lists and hands the bytes to an ImmediateFileWriter.
 */
#include "weather/WZFavoritesWriter.h"

#include <exception>

#include "base/Plist.h"
#include "platform/Log.h"

namespace ulvo {

std::optional<std::string> WZFavoritesWriter::encode(const Array& favorites) {
    auto encoded = plist::encode(Value(favorites), plist::Format::Xml);
    if (!encoded.hasValue()) return std::nullopt;
    return std::move(encoded.value());
}

WZFavoritesWriter::WZFavoritesWriter(std::filesystem::path path) : file_(std::move(path)) {}

bool WZFavoritesWriter::save(const Array& favorites) {
    // Exceptions from encoding or writing are caught and logged here, so save never throws into
    // the store. It reports failure only through its result.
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
