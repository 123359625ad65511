/*
 * Shows a news feed as a one-section table: refresh() fetches the feed URL from
 * weatherConstantsDictionary_ through RSSParser, then didLoad or didFail updates the rows, the
 * title and the pull-to-refresh control. The controller is its table's data source and delegate
 * and must be owned by a shared_ptr, since it hands out weak pointers to itself; callbacks that
 * run after it is gone do nothing. A successful load stores the time in the user defaults, and
 * viewWillAppear refreshes again only once that time is stale. Row heights come from laying out
 * one reused sizing cell.
 */
#include "news/ArticlesListeTableViewController.h"

#include <algorithm>

#include "news/RSSParser.h"
#include "platform/Log.h"
#include "platform/ui/ImageDownloader.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

namespace {

constexpr double kEstimatedRowHeight = 120;
constexpr double kPhoneRowHeight = 100;
constexpr double kPadRowHeight = 146;
constexpr double kPullTriggerHeight = 60;
constexpr double kPullRefreshDelaySeconds = 1.0;
constexpr Rect kRefreshIndicatorFrame{{0, 0}, {24, 24}};
constexpr Color kBackgroundColor{218.0 / 255, 218.0 / 255, 218.0 / 255, 1};
constexpr const char* kPlaceholderImage = "placeholder";
constexpr const char* kLoadingPlaceholderImage = "placeholder.png";
constexpr const char* kErrorTitle = "Error";

}  // namespace

ArticlesListeTableViewController::ArticlesListeTableViewController(
    std::shared_ptr<Platform> platform)
    : platform_(std::move(platform)) {}

void ArticlesListeTableViewController::setViewBounds(Rect bounds) {
    viewBounds_ = bounds;
    // Before viewDidLoad there is no table yet, and the bounds only wait for it; afterwards the
    // table follows them only while it resizes with the page.
    if (wzTableView_ && wzTableView_->resizesWithPage()) wzTableView_->setFrame(bounds);
}

void ArticlesListeTableViewController::viewDidLoad() {
    WZViewController::viewDidLoad();
    setTitle(weatherConstantsDictionary_["title"].stringOr(""));

    const auto self =
        std::static_pointer_cast<ArticlesListeTableViewController>(shared_from_this());
    wzTableView_ = std::make_shared<TableView>(viewBounds_);
    wzTableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    wzTableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    wzTableView_->setResizesWithPage(true);
    wzTableView_->registerNib(NewsFeedTableCell::nib(), NewsFeedTableCell::kReuseIdentifier);
    wzTableView_->setEstimatedRowHeight(kEstimatedRowHeight);
    wzTableView_->setRowHeight(idiom_ == UserInterfaceIdiom::Pad ? kPadRowHeight : kPhoneRowHeight);
    wzTableView_->setBackgroundColor(kBackgroundColor);
    wzTableView_->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
    wzTableView_->setSeparatorColor(colors::kLightGray);
    wzTableView_->setScrollEnabled(true);

    // The control is made once, so a repeated viewDidLoad reuses it and its action.
    if (!pullToRefresh_) {
        adjustsScrollViewInsets_ = false;
        pullToRefresh_ = std::make_shared<RefreshControl>(kPullTriggerHeight);
        pullToRefresh_->setIndicatorFrame(kRefreshIndicatorFrame);
        const std::weak_ptr<ArticlesListeTableViewController> weakSelf = self;
        const auto mainQueue = platform_->mainQueuePtr();
        // A pull waits kPullRefreshDelaySeconds on the main queue, then ends the spinner and
        // starts a fetch; a controller that is gone by then is left alone.
        pullToRefresh_->setAction([weakSelf, mainQueue] {
            mainQueue->postAfter(kPullRefreshDelaySeconds, [weakSelf] {
                const auto list = weakSelf.lock();
                if (!list) return;
                list->pullToRefresh_->endRefreshing();
                list->refresh();
            });
        });
    }
    wzTableView_->setRefreshControl(pullToRefresh_);

    // Each load fetches right away, whatever shouldRefresh says, and records one tracking event.
    refresh();
    WZTrackingManager::defaultManager(*platform_)
        ->trackEventWithName(kArticlesEvent,
                             Value::dict({{"contentType", "Native list of articles"}}));
}

void ArticlesListeTableViewController::viewWillAppear(bool animated) {
    WZViewController::viewWillAppear(animated);
    if (wzTableView_) {
        if (const auto selected = wzTableView_->indexPathForSelectedRow()) {
            wzTableView_->deselectRowAtIndexPath(*selected, true);
        }
    }
    if (shouldRefresh()) refresh();
}

void ArticlesListeTableViewController::refresh() {
    const Value url = weatherConstantsDictionary_["url"];
    // Without a string URL nothing is fetched and the rows stay as they were.
    if (!url.isString()) {
        Log::write("ERROR: NO URL TO PARSE");
        return;
    }
    HttpRequest request;
    request.url = *url.asString();
    const std::weak_ptr<ArticlesListeTableViewController> weakSelf =
        std::static_pointer_cast<ArticlesListeTableViewController>(shared_from_this());
    // Handles of finished fetches are dropped before the new one is kept, so the list holds only
    // pending fetches plus this one; several can be pending at once.
    std::erase_if(feedRequests_, [](const HttpRequestHandle& fetch) { return !fetch.isPending(); });
    feedRequests_.push_back(std::make_shared<RSSParser>(*platform_)
                                ->fetch(
                                    std::move(request),
                                    [weakSelf](std::vector<RSSItem> items) {
                                        if (const auto list = weakSelf.lock())
                                            list->didLoad(std::move(items));
                                    },
                                    [weakSelf](const Error& error) {
                                        if (const auto list = weakSelf.lock()) list->didFail(error);
                                    }));
}

void ArticlesListeTableViewController::didLoad(std::vector<RSSItem> items) {
    // The new items replace the old list whole; the saved time then makes shouldRefresh false
    // until the feed is stale again.
    dataSource_ = std::move(items);
    // A load that worked takes back an "Error" title left by an earlier one.
    setTitle(weatherConstantsDictionary_["title"].stringOr(""));
    if (wzTableView_) wzTableView_->reloadData();
    saveLastUpdated();
    if (pullToRefresh_) pullToRefresh_->endRefreshing();
}

void ArticlesListeTableViewController::didFail(const Error& error) {
    // A failure keeps the rows from the last load and only changes the title.
    setTitle(kErrorTitle);
    Log::format("Error: {}", error.describe());
    if (pullToRefresh_) pullToRefresh_->endRefreshing();
}

bool ArticlesListeTableViewController::shouldRefresh() const {
    const auto lastUpdated = platform_->defaults().objectForKey(kLastUpdatedKey).asDate();
    // No stored date, or a stored value of another kind, means refresh.
    if (!lastUpdated) return true;
    const double age = platform_->clock().now().secondsSince1970 - lastUpdated->secondsSince1970;
    // The age must be strictly greater than kStaleAfterSeconds: a time saved 100 seconds ago
    // refreshes only when that limit is below 100, and a clock set back gives a negative age and
    // no refresh.
    return age > kStaleAfterSeconds;
}

void ArticlesListeTableViewController::saveLastUpdated() {
    UserDefaults& defaults = platform_->defaults();
    defaults.setObject(Value(platform_->clock().now()), kLastUpdatedKey);
    defaults.synchronize();
}

std::string ArticlesListeTableViewController::dateLabelText(const RSSItem& item) {
    if (!item.pubDate) return {};
    // The formatter is built on first use and reused for every row.
    if (!dateFormatter_) {
        // The device's time zone.
        dateFormatter_ = std::make_unique<DateFormatter>(kDateLabelPattern, kDateLabelLocale);
    }
    return dateFormatter_->format(*item.pubDate);
}

std::shared_ptr<NewsFeedTableCell> ArticlesListeTableViewController::configureCell(
    std::shared_ptr<NewsFeedTableCell> cell, const RSSItem& item, bool fetchImages) {
    if (!cell) return cell;
    // The placeholder is set before anything else, so a reused cell does not keep a previous
    // article's image.
    cell->articleImageView().setImageName(kPlaceholderImage);
    // Sizing passes false, so measuring heights never starts a download.
    if (item.wzImage && fetchImages) {
        ImageDownloader::shared(*platform_)
            ->setImageWithURL(cell->imageView(), *item.wzImageURLPath(), kLoadingPlaceholderImage);
    }
    std::string title = item.title.value_or("");
    title.erase(std::remove(title.begin(), title.end(), '\n'), title.end());
    cell->titleLabel().setText(std::move(title));
    cell->dateLabel().setText(dateLabelText(item));
    cell->layoutIfNeeded();
    return cell;
}

double ArticlesListeTableViewController::heightForBasicCellAtIndexPath(const IndexPath& indexPath) {
    const RSSItem* const item = itemAt(indexPath);
    if (!wzTableView_ || !item) return TableViewCell::kDefaultHeight;
    // One sizing cell is dequeued on first need and reconfigured for every row measured. If the
    // dequeue gives no news cell, the table's fixed row height is returned and the next call tries
    // again.
    if (!sizingCell_) {
        sizingCell_ = std::dynamic_pointer_cast<NewsFeedTableCell>(
            wzTableView_->dequeueReusableCellWithIdentifier(NewsFeedTableCell::kReuseIdentifier));
        if (!sizingCell_) return wzTableView_->rowHeight();
    }
    configureCell(sizingCell_, *item, false);
    return calculateHeightForConfiguredSizingCell(sizingCell_);
}

double ArticlesListeTableViewController::calculateHeightForConfiguredSizingCell(
    const std::shared_ptr<NewsFeedTableCell>& cell) {
    const double width = wzTableView_ ? wzTableView_->frame().size.width : viewBounds_.size.width;
    // The cell takes the table's width (or the view's, before the table exists) and keeps its
    // height, so layout wraps the text to the real row width; a fitting height of 99 gives a row
    // of 100.
    cell->setBounds(Rect{{0, 0}, {width, cell->bounds().size.height}});
    cell->layoutIfNeeded();
    return cell->fittingHeight() + 1.0;  // the separator
}

const RSSItem* ArticlesListeTableViewController::itemAt(const IndexPath& indexPath) const {
    // Only section 0 holds items: with 5 items, rows 0 to 4 resolve, while row 5, a negative row,
    // or any row before the first load gives nullptr.
    if (!dataSource_ || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= static_cast<int>(dataSource_->size())) {
        return nullptr;
    }
    return &(*dataSource_)[static_cast<std::size_t>(indexPath.row)];
}

int ArticlesListeTableViewController::numberOfRowsInSection(TableView& /*tableView*/,
                                                            int /*section*/) {
    return dataSource_ ? static_cast<int>(dataSource_->size()) : 0;
}

std::shared_ptr<TableViewCell> ArticlesListeTableViewController::cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath) {
    const RSSItem* const item = itemAt(indexPath);
    auto cell = std::dynamic_pointer_cast<NewsFeedTableCell>(
        tableView.dequeueReusableCellWithIdentifier(NewsFeedTableCell::kReuseIdentifier));
    // Without an item, or when the dequeued cell is not a news cell, the cell is returned
    // unconfigured or null.
    if (!item || !cell) return cell;
    return configureCell(std::move(cell), *item, true);
}

std::optional<double> ArticlesListeTableViewController::heightForRowAtIndexPath(
    TableView& /*tableView*/, const IndexPath& indexPath) {
    return heightForBasicCellAtIndexPath(indexPath);
}

void ArticlesListeTableViewController::didSelectRowAtIndexPath(TableView& /*tableView*/,
                                                               const IndexPath& indexPath) {
    const RSSItem* const item = itemAt(indexPath);
    if (!item || !item->link) return;
    const std::string url = item->link->toString();
    // The link is recorded even when no viewer can be made for it.
    openedArticleURL_ = url;
    auto viewer = viewerFactory_ ? viewerFactory_(url) : nullptr;
    if (!viewer) {
        Log::format("no in-app browser to open {}", url);
        return;
    }
    // The viewer is kept here and pushed only when a navigation controller exists.
    newsWebViewer_ = viewer;
    if (const auto navigation = navigationController()) {
        navigation->pushViewController(std::move(viewer), true);
    }
}

void ArticlesListeTableViewController::didDeselectRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) {
    if (const auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
        cell->textLabel().setTextColor(colors::kDarkGray);
    }
}

}  // namespace ulvo
