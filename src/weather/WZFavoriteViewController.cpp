/*
 * Holds the favourites list in memory with a URL-to-position index, persists every change through
 * the writer, and serves the same list to a table screen. Each change edits favorites_ first, then
 * saves the whole list, then either rebuilds the index with makeHash or patches it. The table
 * reads rows straight from favorites_, so the row order is the list order. Selecting a row opens
 * its URL in one weather page that is made on the first selection and reused afterwards.
 */
#include "weather/WZFavoriteViewController.h"

#include <algorithm>

#include "base/Json.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "tracking/WZTrackingManager.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo {

namespace {

// Strips the six ASCII whitespace characters from both ends, so " Oslo \n" becomes "Oslo". An
// all-space text becomes empty.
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

WZFavoriteViewController::WZFavoriteViewController(Platform& platform)
    : platform_(platform), writer_(favoritesPath()) {}

std::shared_ptr<WZFavoriteViewController> WZFavoriteViewController::sharedWZFavoriteManager(
    Platform& platform) {
    // The platform keeps one instance. The list is loaded before the first caller gets it. The
    // constructor is private, so make_shared cannot reach it and plain new is used instead.
    return platform.shared<WZFavoriteViewController>([&platform] {
        auto store =
            std::shared_ptr<WZFavoriteViewController>(new WZFavoriteViewController(platform));
        store->loadFavorites();
        return store;
    });
}

std::filesystem::path WZFavoriteViewController::favoritesPath() const {
    return favoritesPath(platform_.home());
}

std::filesystem::path WZFavoriteViewController::favoritesPath(const AppHome& home) {
    return home.documents() / "favorites.plist";
}

void WZFavoriteViewController::loadFavorites() {
    const auto path = favoritesPath();
    auto records = readFavorites(path);
    // After either branch, makeHash runs, so the index always matches whatever list was kept.
    if (records.hasValue()) {
        favorites_ = std::move(records).value();
    } else {
        favorites_.clear();
        // Kept for the user to recover by hand; the list starts empty.
        const auto aside = files::moveAside(path);
        Log::format("favorites: warning: {}; moved to {}", records.error().message,
                    aside ? aside->string() : std::string("(could not move)"));
    }
    makeHash();
}

std::optional<Array> WZFavoriteViewController::parseFavorites(std::string_view bytes) {
    const auto decoded = plist::decode(bytes);
    if (!decoded.hasValue() || !decoded.value().isArray()) return std::nullopt;
    return *decoded.value().asArray();
}

Expected<Array> WZFavoriteViewController::readFavorites(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Array{};
    const auto bytes = files::read(path);
    if (!bytes.hasValue()) return bytes.error();
    auto records = parseFavorites(bytes.value());
    if (!records) {
        return Error{errordomain::kPlist, 0,
                     path.string() + " is not a readable property-list array"};
    }
    return std::move(*records);
}

void WZFavoriteViewController::saveFavorites() {
    writer_.save(favorites_);
}

bool WZFavoriteViewController::flush() {
    return writer_.flush();
}

void WZFavoriteViewController::makeHash() {
    favoriteHash_.clear();
    // The first record equal to a record is the first with its "url": an
    // equal record earlier in the list would have put the "url" in already.
    for (std::size_t position = 0; position < favorites_.size(); ++position) {
        if (const std::string* url = favorites_[position]["url"].asString()) {
            favoriteHash_.emplace(*url, position);
        }
    }
}

bool WZFavoriteViewController::isFavorite(const Value& record) const {
    const std::string* url = record["url"].asString();
    return url && favoriteHash_.count(*url) > 0;
}

void WZFavoriteViewController::addFavorite(const Value& record) {
    // Two guards apply. The first rejects an exactly equal record. The second rejects a different
    // record that has the same "url". A record without "url" passes the second guard, so it is
    // added unless an equal one already exists.
    if (std::find(favorites_.begin(), favorites_.end(), record) != favorites_.end()) return;
    if (isFavorite(record)) return;
    // Newest first: the record takes position 0, so its index entry is set to 0 rather than
    // rebuilt.
    favorites_.insert(favorites_.begin(), record);
    if (const std::string* url = record["url"].asString()) favoriteHash_[*url] = 0;
    saveFavorites();
    reloadData();
}

void WZFavoriteViewController::removeFavorite(const Value& record) {
    const std::string* url = record["url"].asString();
    if (!url) return;
    // Scanning backwards finds the last match. std::next(it).base() turns the reverse iterator
    // into a forward iterator on that same element. The list is saved and re-indexed even when
    // nothing matched.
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

void WZFavoriteViewController::removeFavoriteAt(std::size_t index) {
    if (index >= favorites_.size()) return;
    favorites_.erase(favorites_.begin() + static_cast<std::ptrdiff_t>(index));
    saveFavorites();
    makeHash();
}

void WZFavoriteViewController::moveFavorite(std::size_t from, std::size_t to) {
    if (from == to || from >= favorites_.size() || to >= favorites_.size()) return;
    // The record is copied out before erase. After the erase, inserting at `to` leaves it at final
    // index `to`: moving 0 to 2 in [A,B,C] gives [B,C] and then [B,C,A].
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
        // Only the text after the first dash counts. "Vær - Oslo" gives "Oslo". "Oslo" has no dash
        // and is kept whole. "Vær -" trims to empty, so it falls back to kDefaultTitle.
        const auto dash = subheader->find('-');
        title = dash == std::string::npos ? *subheader
                                          : std::string(trimmed(subheader->substr(dash + 1)));
    }
    if (title.empty()) title = kDefaultTitle;
    return Value::dict({{"title", title}, {"url", url}});
}

void WZFavoriteViewController::reloadData() {
    if (favTableView_) favTableView_->reloadData();
}

void WZFavoriteViewController::viewDidLoad() {
    WZViewController::viewDidLoad();
    // The table gets only weak references to this controller as data source and delegate. The
    // tracking event fires once per view load.
    const auto self = std::static_pointer_cast<WZFavoriteViewController>(shared_from_this());
    favTableView_ = std::make_shared<TableView>(Rect{{0, 0}, view()->bounds().size});
    favTableView_->setResizesWithPage(true);
    favTableView_->registerNib(
        {"UITableViewCell", [] { return std::make_shared<TableViewCell>(); }}, kCellIdentifier);
    favTableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    favTableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    favTableView_->reloadData();
    WZTrackingManager::defaultManager(platform_)->trackEventWithName(
        kWZTrackingManagerOpenFavouritesEvent, Value::dict({{"contentType", "webpage"}}));
}

void WZFavoriteViewController::viewWillAppear(bool animated) {
    WZViewController::viewWillAppear(animated);
    reloadData();
}

std::vector<std::shared_ptr<BarButtonItem>> WZFavoriteViewController::createNavigationBarItems() {
    return {editButtonItem(false)};
}

std::shared_ptr<BarButtonItem> WZFavoriteViewController::editButtonItem(bool editing) {
    // The button holds the controller weakly. Once the controller is gone, a tap does nothing.
    const std::weak_ptr<WZFavoriteViewController> weak = weakSelf<WZFavoriteViewController>();
    return BarButtonItem::withTitle(editing ? kDoneTitle : kEditTitle, [weak] {
        if (const auto self = weak.lock()) self->editFavorites();
    });
}

void WZFavoriteViewController::editFavorites() {
    if (!favTableView_) return;
    const bool editing = !favTableView_->isEditing();
    favTableView_->setEditing(editing, true);
    // The button is replaced, not retitled, so its title follows the new state: "Ferdig" while
    // editing, "Rediger" otherwise.
    navigationItem().setRightBarButtonItems({editButtonItem(editing)});
}

const Value* WZFavoriteViewController::recordAt(const IndexPath& indexPath) const {
    // Only section 0 exists. A negative or out-of-range row yields null, and callers treat that as
    // "no record".
    if (indexPath.section != 0 || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= favorites_.size()) {
        return nullptr;
    }
    return &favorites_[static_cast<std::size_t>(indexPath.row)];
}

int WZFavoriteViewController::numberOfRowsInSection(TableView& /*tableView*/, int /*section*/) {
    return static_cast<int>(favorites_.size());
}

std::shared_ptr<TableViewCell> WZFavoriteViewController::cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    const Value* record = recordAt(indexPath);
    // With no record, the dequeued cell is returned as it came, without a title or font set.
    if (!cell || !record) return cell;
    cell->textLabel().setFont(Font::boldSystemFont(kTitleFontSize));
    cell->textLabel().setText((*record)["title"].stringOr(""));
    return cell;
}

bool WZFavoriteViewController::canEditRowAtIndexPath(TableView& /*tableView*/,
                                                     const IndexPath& /*indexPath*/) {
    return true;
}

void WZFavoriteViewController::commitEditingStyle(TableView& tableView,
                                                  TableViewCellEditingStyle style,
                                                  const IndexPath& indexPath) {
    if (style != TableViewCellEditingStyle::Delete || !recordAt(indexPath)) return;
    // The row's own record goes, not the last one with its address: a list
    // with a repeated or missing "url" would otherwise lose another row (or
    // none) while this one disappears from the screen.
    removeFavoriteAt(static_cast<std::size_t>(indexPath.row));
    // The list shrinks before the table removes the row, so numberOfRowsInSection already reports
    // one row fewer.
    tableView.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
}

bool WZFavoriteViewController::canMoveRowAtIndexPath(TableView& /*tableView*/,
                                                     const IndexPath& /*indexPath*/) {
    return true;
}

void WZFavoriteViewController::moveRowAtIndexPath(TableView& /*tableView*/, const IndexPath& from,
                                                  const IndexPath& to) {
    // A negative row converts to a huge size_t. moveFavorite then rejects it as out of range.
    moveFavorite(static_cast<std::size_t>(from.row), static_cast<std::size_t>(to.row));
}

void WZFavoriteViewController::didSelectRowAtIndexPath(TableView& tableView,
                                                       const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const Value* record = recordAt(indexPath);
    const std::string* url = record ? (*record)["url"].asString() : nullptr;
    if (!url) return;  // no address to open
    if (!wzWeatherViewController_) {
        // The nib is chosen by device idiom, only on the first selection. Later selections just
        // change the URL.
        wzWeatherViewController_ = std::make_shared<WZWeatherWebViewController>(
            platform_.idiom() == UserInterfaceIdiom::Pad ? WZWeatherWebViewController::kTabletNib
                                                         : WZWeatherWebViewController::kPhoneNib,
            platform_);
    }
    wzWeatherViewController_->setWebURL(*url);
    // A page built for an earlier selection shows this one.
    if (wzWeatherViewController_->isViewLoaded()) wzWeatherViewController_->refresh();
    // This sets the title of the back button that the pushed page shows. Without a navigation
    // controller, nothing is pushed.
    navigationItem().setBackButtonTitle(kBackButtonTitle);
    if (const auto navigation = navigationController()) {
        navigation->pushViewController(wzWeatherViewController_, true);
    }
}

}  // namespace ulvo
