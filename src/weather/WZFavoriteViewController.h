// The favourites: the store (a property-list array of {"title", "url"}
// records in Documents/favorites.plist, newest first, with a URL index) and
// the list screen that shows, opens, deletes and reorders them.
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

    // A record for a page: the title is taken from the page's subheader text
    // (after the first "-", trimmed; the whole text without one; "WZ
    // Favoritt" when empty or missing).
    static Value recordForPage(const std::optional<std::string>& subheader, const std::string& url);

    // List screen.
    void viewDidLoad() override;
    // Takes up changes made to the file meanwhile (through the favourite
    // star of another store, or by hand).
    void viewWillAppear(bool animated) override;
    std::vector<std::shared_ptr<BarButtonItem>> createNavigationBarItems() override;
    // The edit button's action: switches the list in and out of editing mode.
    void editFavorites();

    const std::shared_ptr<TableView>& favTableView() const { return favTableView_; }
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

  protected:
    explicit WZFavoriteViewController(Platform& platform);

  private:
    // What identifies one version of the file on disk.
    struct FileStamp {
        std::uintmax_t device = 0;
        std::uintmax_t inode = 0;
        std::uintmax_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    std::optional<FileStamp> currentFileStamp() const;
    const Value* recordAt(const IndexPath& indexPath) const;
    std::shared_ptr<BarButtonItem> editButtonItem(bool editing);
    // The list screen shows the change (when it is built).
    void reloadData();

    Platform& platform_;
    Array favorites_;
    std::map<std::string, std::size_t, std::less<>> favoriteHash_;
    // The file as last read or written here.
    std::optional<FileStamp> fileStamp_;
    std::shared_ptr<TableView> favTableView_;
    std::shared_ptr<WZWeatherWebViewController> wzWeatherViewController_;
};

}  // namespace ulvo
