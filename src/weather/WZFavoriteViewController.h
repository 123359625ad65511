// The favourites: the store (a property-list array of {"title", "url"}
// records in Documents/favorites.plist, newest first, with a URL index) and
// the list screen that shows, opens, deletes and reorders them.
//
// A record without "url" (possible in a hand-edited file) is kept in the
// list and shown, but never indexed or matched: the URL identifies a record.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/Value.h"
#include "platform/Platform.h"
#include "weather/WZViewController.h"

namespace ulvo {

class WZFavoriteViewController : public WZViewController {
  public:
    static constexpr const char* kDefaultTitle = "WZ Favoritt";

    // The shared store, created once on first use.
    static std::shared_ptr<WZFavoriteViewController> sharedWZFavoriteManager(
        Platform& platform = Platform::current());
    // A store and screen over the app home's file (loaded at once).
    static std::shared_ptr<WZFavoriteViewController> create(
        Platform& platform = Platform::current());

    std::string className() const override { return "WZFavoriteViewController"; }

    // Store.
    std::filesystem::path favoritesPath() const;
    void loadFavorites();
    // Replaces the file atomically; logs "failed to save favorites ..." on
    // failure and keeps the change in memory. Returns whether it was written.
    bool saveFavorites();
    void makeHash();
    bool isFavorite(const Value& record) const;
    void addFavorite(const Value& record);
    void removeFavorite(const Value& record);
    // Moves the record at `from` to `to` (a row moved in the list).
    void moveFavorite(std::size_t from, std::size_t to);
    const Array& favorites() const { return favorites_; }

    // The records of a favourites file's bytes; nullopt when the bytes are
    // not a property-list array.
    static std::optional<Array> parseFavorites(std::string_view bytes);

    // A record for a page: the title is taken from the page's subheader text
    // (after the first "-", trimmed; the whole text without one; "WZ
    // Favoritt" when empty or missing).
    static Value recordForPage(const std::optional<std::string>& subheader, const std::string& url);

  protected:
    explicit WZFavoriteViewController(Platform& platform);
    // Called after a change the list screen shows; the screen reloads.
    virtual void reloadData() {}

  private:
    Platform& platform_;
    Array favorites_;
    std::map<std::string, std::size_t, std::less<>> favoriteHash_;
};

}  // namespace ulvo
