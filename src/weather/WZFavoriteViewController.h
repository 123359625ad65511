// The favourites: the store (a property-list array of {"title", "url"}
// records in Documents/favorites.plist, newest first, with a URL index) and
// the list screen that shows, opens, deletes and reorders them. The shared
// instance is both: the one list in memory, behind the favourite star of the
// weather pages and on the list screen alike, so they never disagree.
//
// Every change is in the file when the call that made it returns (the sync
// to disk follows on a writer thread); flush() waits until it is on disk.
//
// A record without "url" (possible in a hand-edited file) is kept in the
// list and shown, but never indexed or matched: the URL identifies a record.
// Its row can be deleted and moved; selecting it opens nothing.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "weather/WZFavoritesWriter.h"
#include "weather/WZViewController.h"

namespace ulvo {

class WZWeatherWebViewController;

class WZFavoriteViewController : public WZViewController,
                                 public TableViewDataSource,
                                 public TableViewDelegate {
  public:
    static constexpr const char* kDefaultTitle = "WZ Favoritt";
    static constexpr const char* kCellIdentifier = "favId";
    static constexpr double kTitleFontSize = 14;
    static constexpr const char* kBackButtonTitle = "Tilbake";
    // The edit button's titles, out of and in editing mode.
    static constexpr const char* kEditTitle = "Rediger";
    static constexpr const char* kDoneTitle = "Ferdig";

    // The shared store and list screen, created (and loaded) on first use.
    static std::shared_ptr<WZFavoriteViewController> sharedWZFavoriteManager(Platform& platform);

    std::string className() const override { return "WZFavoriteViewController"; }

    // Store.
    std::filesystem::path favoritesPath() const;
    static std::filesystem::path favoritesPath(const AppHome& home);
    // Reads the file. One that cannot be read is moved aside
    // (files::moveAside, logged) and the list starts empty.
    void loadFavorites();
    // Replaces the file atomically with the list; a failed write logs
    // "failed to save favorites ..." and the list in memory keeps the change.
    void saveFavorites();
    // Waits until every change is in the file; false when the last write
    // failed.
    bool flush();
    void makeHash();
    bool isFavorite(const Value& record) const;
    void addFavorite(const Value& record);
    // Removes the last record with the same "url".
    void removeFavorite(const Value& record);
    // Removes the record at `index` (a row deleted in the list).
    void removeFavoriteAt(std::size_t index);
    // Moves the record at `from` to `to` (a row moved in the list).
    void moveFavorite(std::size_t from, std::size_t to);
    const Array& favorites() const { return favorites_; }

    // The records of a favourites file's bytes; nullopt when the bytes are
    // not a property-list array.
    static std::optional<Array> parseFavorites(std::string_view bytes);
    // The records of the file at `path`: none when there is no file, an
    // error (naming the path) when it cannot be read or parsed. The file is
    // left as it is.
    static Expected<Array> readFavorites(const std::filesystem::path& path);

    // A record for a page: the title is taken from the page's subheader text
    // (after the first "-", trimmed; the whole text without one; "WZ
    // Favoritt" when empty or missing).
    static Value recordForPage(const std::optional<std::string>& subheader, const std::string& url);

    // List screen.
    void viewDidLoad() override;
    // Shows what changed meanwhile (through the star of a page opened here).
    void viewWillAppear(bool animated) override;
    std::vector<std::shared_ptr<BarButtonItem>> createNavigationBarItems() override;
    // The edit button's action: switches the list in and out of editing mode.
    void editFavorites();

    const std::shared_ptr<TableView>& favTableView() const { return favTableView_; }
    std::shared_ptr<TableView> tableView() const override { return favTableView_; }
    // The page favourites open in, made at the first selection and reused.
    const std::shared_ptr<WZWeatherWebViewController>& wzWeatherViewController() const {
        return wzWeatherViewController_;
    }

    // Table data source and delegate: one row per record, each deletable
    // and movable.
    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                         const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    bool canMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void moveRowAtIndexPath(TableView& tableView, const IndexPath& from,
                            const IndexPath& to) override;
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

  private:
    explicit WZFavoriteViewController(Platform& platform);

    const Value* recordAt(const IndexPath& indexPath) const;
    std::shared_ptr<BarButtonItem> editButtonItem(bool editing);
    // The list screen shows the change (when it is built).
    void reloadData();

    Platform& platform_;
    Array favorites_;
    std::map<std::string, std::size_t, std::less<>> favoriteHash_;
    WZFavoritesWriter writer_;
    std::shared_ptr<TableView> favTableView_;
    std::shared_ptr<WZWeatherWebViewController> wzWeatherViewController_;
};

}  // namespace ulvo
