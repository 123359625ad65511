#include "weather/WZFavoriteViewController.h"

#include <algorithm>

#include "base/Json.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

WZFavoriteViewController::WZFavoriteViewController(Platform& platform) : platform_(platform) {}

std::shared_ptr<WZFavoriteViewController> WZFavoriteViewController::create(Platform& platform) {
    auto controller =
        std::shared_ptr<WZFavoriteViewController>(new WZFavoriteViewController(platform));
    controller->loadFavorites();
    return controller;
}

std::shared_ptr<WZFavoriteViewController> WZFavoriteViewController::sharedWZFavoriteManager(
    Platform& platform) {
    return platform.shared<WZFavoriteViewController>([&platform] { return create(platform); });
}

std::filesystem::path WZFavoriteViewController::favoritesPath() const {
    return platform_.home().documents() / "favorites.plist";
}

void WZFavoriteViewController::loadFavorites() {
    favorites_.clear();
    const auto path = favoritesPath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const auto bytes = files::read(path);
        auto records = bytes.hasValue() ? parseFavorites(bytes.value()) : std::nullopt;
        if (records) {
            favorites_ = std::move(*records);
        } else {
            // Kept for the user to recover by hand; the list starts empty.
            const auto aside = files::moveAside(path);
            Log::format("favorites: warning: {} is not a property-list array; moved to {}",
                        path.string(), aside ? aside->string() : std::string("(could not move)"));
        }
    }
    makeHash();
}

std::optional<Array> WZFavoriteViewController::parseFavorites(std::string_view bytes) {
    const auto decoded = plist::decode(bytes);
    if (!decoded.hasValue() || !decoded.value().isArray()) return std::nullopt;
    return *decoded.value().asArray();
}

bool WZFavoriteViewController::saveFavorites() {
    const auto encoded = plist::encode(Value(favorites_), plist::Format::Xml);
    const auto error = encoded.hasValue() ? files::writeAtomically(favoritesPath(), encoded.value())
                                          : std::optional<Error>(encoded.error());
    if (error) {
        Log::format("failed to save favorites {}", Value(favorites_).description());
        return false;
    }
    return true;
}

void WZFavoriteViewController::makeHash() {
    favoriteHash_.clear();
    for (const Value& record : favorites_) {
        const std::string* url = record["url"].asString();
        if (!url || favoriteHash_.count(*url)) continue;
        const auto first = std::find(favorites_.begin(), favorites_.end(), record);
        favoriteHash_.emplace(*url, static_cast<std::size_t>(first - favorites_.begin()));
    }
}

bool WZFavoriteViewController::isFavorite(const Value& record) const {
    const std::string* url = record["url"].asString();
    return url && favoriteHash_.count(*url) > 0;
}

void WZFavoriteViewController::addFavorite(const Value& record) {
    if (std::find(favorites_.begin(), favorites_.end(), record) != favorites_.end()) return;
    if (isFavorite(record)) return;
    favorites_.insert(favorites_.begin(), record);
    if (const std::string* url = record["url"].asString()) favoriteHash_[*url] = 0;
    saveFavorites();
    reloadData();
}

void WZFavoriteViewController::removeFavorite(const Value& record) {
    const std::string* url = record["url"].asString();
    if (!url) return;
    for (auto it = favorites_.rbegin(); it != favorites_.rend(); ++it) {
        if (const std::string* candidate = (*it)["url"].asString();
            candidate && *candidate == *url) {
            favorites_.erase(std::next(it).base());
            break;
        }
    }
    saveFavorites();
    makeHash();
}

void WZFavoriteViewController::moveFavorite(std::size_t from, std::size_t to) {
    if (from == to || from >= favorites_.size() || to >= favorites_.size()) return;
    Value record = favorites_[from];
    favorites_.erase(favorites_.begin() + static_cast<std::ptrdiff_t>(from));
    favorites_.insert(favorites_.begin() + static_cast<std::ptrdiff_t>(to), std::move(record));
    saveFavorites();
    makeHash();
}

Value WZFavoriteViewController::recordForPage(const std::optional<std::string>& subheader,
                                              const std::string& url) {
    std::string title;
    if (subheader && !subheader->empty()) {
        const auto dash = subheader->find('-');
        title = dash == std::string::npos ? *subheader
                                          : std::string(trimmed(subheader->substr(dash + 1)));
    }
    if (title.empty()) title = kDefaultTitle;
    return Value::dict({{"title", title}, {"url", url}});
}

}  // namespace ulvo
