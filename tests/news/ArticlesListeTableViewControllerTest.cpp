/*
 * Tests the news list page from start to finish on a headless test platform. A loopback HTTP
 * server serves an RSS feed and JPEG images. The page sits in a navigation controller inside a
 * side-menu shell, as the application places it. Assertions read back the recorded screen, the
 * server's request log, stored defaults and tracking events. The server thread reads the feed and
 * status under a mutex. Time moves only through the platform clock and main queue, so delays and
 * ages are exact. settle() drains HTTP and the main queue twice, so a load that starts another
 * load also completes before anything is checked.
 */
#include "news/ArticlesListeTableViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "FeedFixtures.h"
#include "platform/Log.h"
#include "platform/headless/TableViewRecord.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {
namespace {

// The date labels use the device's time zone; the tests run in Oslo's. Set
// before anything asks ICU for the default zone.
const bool kInOsloTime = [] { return setenv("TZ", "Europe/Oslo", 1) == 0; }();

// Keeps every tracked event, in arrival order, so a test can check how many were sent and with
// which name and properties.
class RecordingAdapter : public WZTrackingAdapter {
  public:
    void trackEventWithName(const std::string& name, const Value& properties) override {
        events.emplace_back(name, properties);
    }
    std::string adapterIdentifier() const override { return "RecordingAdapter"; }
    std::vector<std::pair<std::string, Value>> events;
};

// Neither the title nor extra is escaped, so callers pass raw XML such as link, pubDate or
// wz:articleImg elements, which land after the title.
std::string item(const std::string& title, const std::string& extra = "") {
    return "<item><title>" + title + "</title>" + extra + "</item>\n";
}

// A news page in a side-menu shell, fed by a loopback server whose feed,
// status and media type each test sets.
class NewsList : public ::testing::Test {
  protected:
    // Routes must be registered before start(), and the tracking adapter must be added before the
    // controller exists so the list's own event is recorded. The ASSERT fails every test if TZ
    // could not be set, since the date strings depend on Oslo time.
    void SetUp() override {
        ASSERT_TRUE(kInOsloTime);
        // The handler runs on the server's thread, so it reads feed_ and status_ under the same
        // mutex that serve() writes them with.
        server_.server().Get("/rss/create.php",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 const std::lock_guard lock(mutex_);
                                 response.status = status_;
                                 response.set_content(feed_, "application/rss+xml; charset=utf-8");
                             });
        // The captured name is echoed in the body, so /img/storm.jpg returns "jpeg:storm". Every
        // request that is not the feed counts as an image request.
        server_.server().Get(
            R"(/img/(\w+)\.jpg)", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("jpeg:" + std::string(request.matches[1]), "image/jpeg");
            });
        server_.start();
        WZTrackingManager::defaultManager(platform_.platform())->addAdapter(tracking_);
        list_ = std::make_shared<ArticlesListeTableViewController>(
            platform_.platform().shared_from_this());
        // The route matches on the path alone, so the query string in this URL does not affect
        // which handler answers.
        list_->setWeatherConstantsDictionary(
            Value::dict({{"title", "Værnyheter"},
                         {"url", server_.url("/rss/create.php?categories=&keywords=403")},
                         {"image", "news"},
                         {"type", "feed"}}));
        // Records each URL that a row opens and returns a plain controller, so navigation can be
        // checked without a real web viewer.
        list_->setArticleViewerFactory([this](const std::string& url) {
            opened_.push_back(url);
            return std::make_shared<ViewController>();
        });
    }

    // Wraps the items in a full RSS document; a status other than 200 lets a test serve a valid
    // body with a failing code.
    void serve(const std::string& items, int status = 200) {
        const std::lock_guard lock(mutex_);
        feed_ = test::rssDocument(items);
        status_ = status;
    }
    // Puts the page on screen as the application does: front of the shell.
    void show() {
        navigation_ = NavigationController::create(list_);
        shell_ = SideMenuContainer::create(navigation_, std::make_shared<ViewController>());
        settle();
    }
    // Two rounds are needed because a response handled on the main queue can start another
    // request, such as the second load on first show. One round would leave that request
    // unfinished.
    void settle() {
        platform_.http().waitForAll();
        platform_.mainQueue().runUntilIdle();
        platform_.http().waitForAll();
        platform_.mainQueue().runUntilIdle();
    }
    // Counts by path only; each matching request adds 1 through the bool-to-size conversion.
    std::size_t feedRequests() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests())
            count += request.path == "/rss/create.php";
        return count;
    }
    // Derived as all requests minus feed requests, so any extra route, such as /slow.jpg, also
    // counts here.
    std::size_t imageRequests() const { return server_.requestCount() - feedRequests(); }
    // What the headless screen shows.
    Value screen() const { return recordListPage(*list_, *list_->wzTableView()); }
    Value rows() const { return screen()["list"]["rows"]; }
    // Leaves the page for another and comes back to it.
    void comeBack() {
        // Showing a different navigation controller first and then restoring the same one makes
        // the list leave and reappear without being recreated.
        shell_->setFrontViewController(
            NavigationController::create(std::make_shared<ViewController>()));
        shell_->setFrontViewController(navigation_);
        settle();
    }

    // What the feed handler reads outlives the server.
    std::mutex mutex_;
    std::string feed_;
    int status_ = 200;
    test::TestServer server_;  // stops after the client has closed its connections
    test::TestPlatform platform_;
    // Shared with the tracking manager through addAdapter, so events land here while the fixture
    // keeps the pointer.
    std::shared_ptr<RecordingAdapter> tracking_ = std::make_shared<RecordingAdapter>();
    std::shared_ptr<ArticlesListeTableViewController> list_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<SideMenuContainer> shell_;
    std::vector<std::string> opened_;
};

// The title's trailing newline and the whitespace around the image URL are trimmed for display. A
// row without a pubDate shows an empty detail, and a row without an image shows the placeholder.
TEST_F(NewsList, FirstShowLoadsTwiceShowsTheRowsAndTracksTheList) {
    serve(item("Storm i nord\n",
               "<link>http://n.example/1</link>"
               "<pubDate>Fri, 06 Dec 2024 10:15:00 +0100</pubDate>"
               "<wz:articleImg>\n " +
                   server_.url("/img/storm.jpg") + " \n</wz:articleImg>") +
          item("Uten bilde og dato"));
    LogCapture log;
    show();

    EXPECT_TRUE(log.contains("nibName = NewsFeedTableCell"));
    EXPECT_EQ(feedRequests(), 2u);  // set-up, then "LastUpdated" was missing
    EXPECT_EQ(screen()["title"], Value("Værnyheter"));
    EXPECT_EQ(screen()["page"], Value("ArticlesListeTableViewController"));
    EXPECT_TRUE(list_->navigationItem().leftBarButtonItem());
    EXPECT_TRUE(list_->navigationItem().rightBarButtonItems().empty());
    EXPECT_EQ(list_->dataSource()->size(), 2u);
    const Value shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0u]["text"], Value("Storm i nord"));
    // The feed's 10:15 +0100 stays 10:15 because Oslo is also at +1 in December.
    EXPECT_EQ(shown[0u]["detailText"], Value("fredag, 06 desember 2024 10:15"));
    EXPECT_EQ(shown[0u]["image"], Value("url:" + server_.url("/img/storm.jpg")));
    EXPECT_EQ(shown[1u]["text"], Value("Uten bilde og dato"));
    EXPECT_EQ(shown[1u]["detailText"], Value(""));
    EXPECT_EQ(shown[1u]["image"], Value("placeholder"));
    // Only the first item has an image, so exactly one image request is expected.
    EXPECT_EQ(imageRequests(), 1u);

    // The clock does not move during settle(), so the saved timestamp equals the current clock
    // value.
    EXPECT_EQ(platform_.defaults().objectForKey("LastUpdated"), Value(platform_.clock().now()));
    ASSERT_EQ(tracking_->events.size(), 1u);
    EXPECT_EQ(tracking_->events[0].first, "Articles");
    EXPECT_EQ(tracking_->events[0].second,
              Value::dict({{"contentType", "Native list of articles"}}));
    // The page allows portrait only; landscape is refused.
    EXPECT_TRUE(list_->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        list_->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

// The promise holds the image response until release, which keeps the first row's image in flight
// while the screen is read. The second row's URL cannot be parsed, so that row shows the plain
// placeholder without loading anything.
TEST_F(NewsList, AnImageShowsItsPlaceholderWhileItLoads) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server_.server().Get("/slow.jpg", [released](const httplib::Request&, httplib::Response& r) {
        released.wait();
        r.set_content("jpeg", "image/jpeg");
    });
    serve(item("Med bilde", "<wz:articleImg>" + server_.url("/slow.jpg") + "</wz:articleImg>") +
          item("Feil adresse", "<wz:articleImg>http://[bad/x.jpg</wz:articleImg>"));
    list_->loadViewIfNeeded();
    // Runs the main queue only until the data arrives. settle() would block here, because
    // waitForAll waits on the held image request.
    ASSERT_TRUE(platform_.mainQueue().runUntil([&] { return list_->dataSource().has_value(); }));
    const Value loading = rows();
    EXPECT_EQ(loading[0u]["image"],
              Value("placeholder.png (loading " + server_.url("/slow.jpg") + ")"));
    EXPECT_EQ(loading[1u]["image"], Value("placeholder.png"));
    // This must come before settle(); otherwise waitForAll would never return.
    release.set_value();
    settle();
    EXPECT_EQ(rows()[0u]["image"], Value("url:" + server_.url("/slow.jpg")));
}

// With 11 and 12 hours there is no reload, and with 13 hours there is one, so only an age strictly
// over twelve hours triggers a reload.
TEST_F(NewsList, ComingBackReloadsOnlyWhenTheDataIsOverTwelveHoursOld) {
    serve(item("En"));
    show();
    struct Case {
        double hours;
        std::size_t reloads;
    };
    for (const Case c : {Case{11, 0}, Case{12, 0}, Case{13, 1}}) {
        // Resets the timestamp at the start of each case, so hours do not add up across the loop
        // iterations.
        list_->saveLastUpdated();
        const std::size_t before = feedRequests();
        platform_.clock().advance(c.hours * 3600);
        comeBack();
        EXPECT_EQ(feedRequests() - before, c.reloads) << c.hours << " hours";
    }
}

// The first case is truncated XML with status 200, and the second is a valid feed with status 503.
// Both must show "Error", log it, keep the two old rows and leave LastUpdated alone.
TEST_F(NewsList, AFailureKeepsTheRowsAndALaterSuccessRestoresTheTitle) {
    serve(item("En") + item("To"));
    show();
    const Value lastUpdated = platform_.defaults().objectForKey("LastUpdated");

    for (const auto& failing : {std::pair{std::string("<rss><channel><item>"), 200},
                                std::pair{test::rssDocument(item("Ny")), 503}}) {
        {
            const std::lock_guard lock(mutex_);
            feed_ = failing.first;
            status_ = failing.second;
        }
        // Moving the clock means that any wrongful save of LastUpdated would differ from the
        // stored value.
        platform_.clock().advance(60);
        LogCapture log;
        list_->refresh();
        settle();
        EXPECT_EQ(screen()["title"], Value("Error"));
        EXPECT_TRUE(log.contains("Error: ")) << failing.first;
        EXPECT_EQ(rows().size(), 2u);
        EXPECT_EQ(platform_.defaults().objectForKey("LastUpdated"), lastUpdated);
    }

    // After a success the title comes back and the rows are replaced rather than appended: one
    // row, "Tre".
    serve(item("Tre"));
    list_->refresh();
    settle();
    EXPECT_EQ(list_->title(), "Værnyheter");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0u]["text"], Value("Tre"));
}

// Only a title, with no url, is given. The error is logged once per load, and first show loads
// twice, so it appears twice. The server sees no request.
TEST_F(NewsList, WithoutAFeedAddressNothingIsLoaded) {
    list_->setWeatherConstantsDictionary(Value::dict({{"title", "Værnyheter"}}));
    LogCapture log;
    show();
    EXPECT_EQ(log.count("ERROR: NO URL TO PARSE"), 2u);
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(list_->title(), "Værnyheter");
}

// Selecting the row without a link neither calls the factory nor pushes anything. The row with a
// link passes its URL to the factory and pushes the result with animation.
TEST_F(NewsList, ATouchedRowOpensItsArticleAndARowWithoutLinkDoesNothing) {
    serve(item("Med lenke", "<link>http://n.example/sak?id=1</link>") + item("Uten lenke"));
    show();
    TableView& table = *list_->wzTableView();

    table.selectRowByUser({0, 1});
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);

    table.selectRowByUser({0, 0});
    EXPECT_EQ(opened_, std::vector<std::string>{"http://n.example/sak?id=1"});
    EXPECT_EQ(list_->openedArticleURL(), "http://n.example/sak?id=1");
    ASSERT_EQ(navigation_->viewControllers().size(), 2u);
    EXPECT_EQ(navigation_->topViewController(), list_->newsWebViewer());
    EXPECT_TRUE(navigation_->lastChangeWasAnimated());
    // The row that lost the selection greys its title.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->textLabel().textColor(), colors::kDarkGray);

    // Popping back to the list clears the table's selection with animation.
    navigation_->popViewController(true);  // back to the list: the row lets go
    EXPECT_FALSE(table.indexPathForSelectedRow());
    EXPECT_TRUE(table.lastDeselectionWasAnimated());
}

// Pulling 60 points and releasing starts refreshing, but the feed request waits one second on the
// main queue. At 0.9 s nothing has been sent; at 1.0 s refreshing ends and the request goes out,
// which settle() then completes.
TEST_F(NewsList, PullingDownReloadsASecondLater) {
    serve(item("En"));
    show();
    serve(item("En") + item("To"));
    const std::size_t before = feedRequests();
    ASSERT_TRUE(list_->pullToRefresh()->pullAndRelease(60));
    EXPECT_TRUE(list_->pullToRefresh()->isRefreshing());
    platform_.mainQueue().advance(0.9);
    EXPECT_EQ(feedRequests(), before);
    platform_.mainQueue().advance(0.1);
    EXPECT_FALSE(list_->pullToRefresh()->isRefreshing());
    settle();
    EXPECT_EQ(feedRequests(), before + 1);
    EXPECT_EQ(rows().size(), 2u);
}

// Twenty rows with one image each are shown in a 300-point-high view. Row 3's 200-character title
// makes it taller than row 2.
TEST_F(NewsList, RowsAreMeasuredWithOneSizingCellAndNoDownloads) {
    std::string items;
    for (int i = 0; i < 20; ++i) {
        const std::string title = i == 3 ? std::string(200, 'x') : "Sak " + std::to_string(i);
        items +=
            item(title, "<wz:articleImg>" + server_.url("/img/i" + std::to_string(i) + ".jpg") +
                            "</wz:articleImg>");
    }
    serve(items);
    list_->setViewBounds({{0, 0}, {320, 300}});
    show();
    TableView& table = *list_->wzTableView();
    const auto visible = table.indexPathsForVisibleRows().size();
    EXPECT_LT(visible, 20u);
    // Two loads measured every row; only the sizing cell and the visible
    // rows' cells were made, and only visible rows fetched their image.
    EXPECT_EQ(table.cellsMade(), 1 + visible);
    EXPECT_EQ(imageRequests(), visible);
    EXPECT_GT(table.heightOfRow({0, 3}), table.heightOfRow({0, 2}));
    // A row with a short title gets exactly this fixed height.
    EXPECT_EQ(table.heightOfRow({0, 2}), 8 + 75 + 8 + 1.0);

    // After scrolling to the end, the newly visible rows fetch their images. The sum assumes that
    // these rows and the first visible rows do not overlap.
    table.setContentOffset(table.contentHeight());  // scroll to the end
    EXPECT_EQ(rows()[rows().size() - 1]["text"], Value("Sak 19"));
    settle();
    EXPECT_EQ(imageRequests(), visible + table.indexPathsForVisibleRows().size());
}

TEST_F(NewsList, DatesShowTheCalendarYearInNorwegian) {
    // 1 January 2021 is a Friday: its week belongs to 2020.
    serve(item("Nyttår", "<pubDate>Fri, 01 Jan 2021 12:00:00 +0100</pubDate>") +
          item("Sommer", "<pubDate>Mon, 15 Jul 2024 06:05:00 +0000</pubDate>"));
    show();
    EXPECT_EQ(rows()[0u]["detailText"], Value("fredag, 01 januar 2021 12:00"));
    // 06:05 +0000 in July is 08:05 in Oslo, which is at +2 in summer.
    EXPECT_EQ(rows()[1u]["detailText"], Value("mandag, 15 juli 2024 08:05"));
}

}  // namespace
}  // namespace ulvo
