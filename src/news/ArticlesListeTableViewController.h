// The news page: a one-section list of the news feed's items, each row with
// the article image, the title and the publication date. A touched row opens
// its article in the in-app browser. The list loads the feed when its view
// loads, again when it comes on screen with data more than twelve hours old
// ("LastUpdated" in the user defaults), and when the user pulls it down.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/DateFormat.h"
#include "base/Value.h"
#include "news/NewsFeedTableCell.h"
#include "news/RSSItem.h"
#include "platform/Platform.h"
#include "platform/ui/Device.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "weather/WZViewController.h"

namespace ulvo {

class ArticlesListeTableViewController : public WZViewController,
                                         public TableViewDataSource,
                                         public TableViewDelegate {
  public:
    static constexpr const char* kLastUpdatedKey = "LastUpdated";
    static constexpr double kStaleAfterSeconds = 43200;  // twelve hours
    static constexpr const char* kDateLabelPattern = "EEEE, dd MMMM yyyy HH:mm";
    static constexpr const char* kDateLabelLocale = "no_NO";
    static constexpr Rect kDefaultBounds{{0, 0}, {320, 568}};

    // Makes the in-app browser page for an article address (with its pop-up
    // mode off); the application connects the real browser.
    using ArticleViewerFactory = std::function<std::shared_ptr<ViewController>(const std::string&)>;

    explicit ArticlesListeTableViewController(std::shared_ptr<Platform> platform);

    std::string className() const override { return "ArticlesListeTableViewController"; }

    // Set before the page is shown: the menu entry ("title": page title,
    // "url": feed address), the device idiom, the page bounds and the browser.
    const Value& weatherConstantsDictionary() const { return weatherConstantsDictionary_; }
    void setWeatherConstantsDictionary(Value entry) {
        weatherConstantsDictionary_ = std::move(entry);
    }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    void setViewBounds(Rect bounds);
    void setArticleViewerFactory(ArticleViewerFactory factory) {
        viewerFactory_ = std::move(factory);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Loads the feed; a success replaces the rows, a failure keeps them and
    // shows "Error" as the page title until the next success.
    void refresh();
    // Whether "LastUpdated" is missing or more than twelve hours old.
    bool shouldRefresh() const;
    // Stores now under "LastUpdated" and writes the defaults at once.
    void saveLastUpdated();

    // Fills a cell with an item; `fetchImages` starts the article image
    // download (never for measuring).
    std::shared_ptr<NewsFeedTableCell> configureCell(std::shared_ptr<NewsFeedTableCell> cell,
                                                     const RSSItem& item, bool fetchImages);
    // A row's height, measured with one sizing cell for the whole run.
    double heightForBasicCellAtIndexPath(const IndexPath& indexPath);
    double calculateHeightForConfiguredSizingCell(const std::shared_ptr<NewsFeedTableCell>& cell);

    // Only portrait.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
        return orientation == InterfaceOrientation::Portrait;
    }

    // Table data source and delegate.
    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                         const IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(TableView& tableView,
                                                  const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

    // What the page holds.
    const std::optional<std::vector<RSSItem>>& dataSource() const { return dataSource_; }
    const std::shared_ptr<TableView>& wzTableView() const { return wzTableView_; }
    std::shared_ptr<TableView> tableView() const override { return wzTableView_; }
    const std::shared_ptr<ViewController>& newsWebViewer() const { return newsWebViewer_; }
    const std::shared_ptr<RefreshControl>& pullToRefresh() const { return pullToRefresh_; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    // The article address a touched row asked to open last.
    const std::optional<std::string>& openedArticleURL() const { return openedArticleURL_; }

  private:
    const RSSItem* itemAt(const IndexPath& indexPath) const;
    std::string dateLabelText(const RSSItem& item);
    void didLoad(std::vector<RSSItem> items);
    void didFail(const Error& error);

    std::shared_ptr<Platform> platform_;
    Value weatherConstantsDictionary_;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    Rect viewBounds_ = kDefaultBounds;
    ArticleViewerFactory viewerFactory_;

    std::optional<std::vector<RSSItem>> dataSource_;
    std::shared_ptr<TableView> wzTableView_;
    std::shared_ptr<ViewController> newsWebViewer_;
    std::shared_ptr<RefreshControl> pullToRefresh_;
    std::shared_ptr<NewsFeedTableCell> sizingCell_;
    std::unique_ptr<DateFormatter> dateFormatter_;  // made at the first date
    std::vector<HttpRequestHandle> feedRequests_;   // fetches in progress; cancelled with the list
    bool adjustsScrollViewInsets_ = true;
    std::optional<std::string> openedArticleURL_;
};

}  // namespace ulvo
