// The window as a person uses it: clicks on the rendered widgets reach the
// page model, and what the model holds is what the window shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DesktopFixture.h"
#include "news/ArticlesListeTableViewController.h"
#include "platform/gtk/DesktopLocationManager.h"
#include "platform/gtk/GtkApplicationServices.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/SettingsPage.h"
#include "platform/gtk/WidgetQuery.h"
#include "weather/NewsWebViewer.h"

namespace ulvo::test {

namespace {

// An 8 x 6 PNG in the bar's blue.
const std::string kPicture = std::string(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00"
    "\x00\x00\x06\x08\x02\x00\x00\x00\x71\x67\x48\xac\x00\x00\x00\x11\x49\x44\x41\x54\x78"
    "\x9c\x63\x10\xea\x3f\x83\x15\x31\x0c\xa4\x04\x00\xeb\xa3\x44\x71\x29\x21\xff\x5c\x00"
    "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

class ShellWindowTest : public DesktopFixture {
  protected:
    GtkWidget* screen() { return session->window()->renderer().root(); }
    // Lets the window draw and the model settle.
    void settle(double seconds = 0.4) {
        // The predicate is never true, so each call waits the whole given time, 0.4 seconds by
        // default, and its result is not used.
        waitFor([] { return false; }, seconds);
    }

    // The base routes are added first, so the front page and its links still work; the feed and
    // the image routes are added on top.
    void serveSite() override {
        DesktopFixture::serveSite();
        server.server().Get("/rss/create.php", [this](const httplib::Request&,
                                                      httplib::Response& response) {
            // Builds three feed items. Each title ends in a line break, which the news list test
            // expects to be stripped, and each item points its image at /img/1.png to /img/3.png.
            std::string items;
            for (int i = 1; i <= 3; ++i) {
                items += "<item><title>Nyhet " + std::to_string(i) + "\n</title><link>" + siteBase +
                         "/page2</link><pubDate>Fri, 06 Dec 2024 10:15:00 +0100</pubDate>"
                         "<wz:articleImg>" +
                         siteBase + "/img/" + std::to_string(i) + ".png</wz:articleImg></item>";
            }
            response.set_content(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                "xmlns:wz=\"http://www.example.com/rss/wz/\"><channel><title>V"
                "</title>" +
                    items + "</channel></rss>",
                "application/rss+xml; charset=utf-8");
        });
        // The regex takes any number, so every item's image gets the same picture bytes.
        server.server().Get(R"(/img/(\d+)\.png)",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_content(kPicture, "image/png");
                            });
    }
};

// Opening the menu, closing it again, and picking a row from it.
TEST_F(ShellWindowTest, MenuButtonOpensAndClosesTheMenu) {
    launch();
    settle();
    ASSERT_TRUE(clickButtonShowing(screen(), "Meny"));
    settle();
    EXPECT_TRUE(app->container->isMenuOpen());
    // A press on the menu button also has to reach the tracking events.
    EXPECT_TRUE(hasEvent(*tracked, kWZTrackingManagerButtonPressedEvent));
    // The screenshot goes to the shared folder, and its path is printed so a person can look at it
    // after the run.
    const auto shot = screenshotFolder() / "desktop-menu-open.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());
    EXPECT_TRUE(widgetShows(screen(), "Værnyheter"));
    ASSERT_TRUE(clickButtonShowing(screen(), "Meny"));
    settle();
    EXPECT_FALSE(app->container->isMenuOpen());
    EXPECT_FALSE(widgetShows(screen(), "Værnyheter")) << "the menu slid out";

    // A row of the menu brings the front page back.
    ASSERT_TRUE(clickButtonShowing(screen(), "Meny"));
    settle();
    // The row with this label is at index 1 in the menu. Picking it both records the selection and
    // closes the menu.
    ASSERT_TRUE(clickRowShowing(screen(), "Favoritter"));
    settle();
    EXPECT_EQ(app->menu->selected, std::vector<int>{1});
    EXPECT_FALSE(app->container->isMenuOpen());
}

TEST_F(ShellWindowTest, BrowserShowsItsBarAndLukkClosesIt) {
    launch();
    // The script clicks a link on the front page. That link leads to the other host, so it opens
    // in the in-app browser and not in the page itself.
    evaluate(*app->page->webView(), "document.getElementById('other').click(); true");
    ASSERT_TRUE(waitFor([this] { return presentedBrowser() != nullptr; }));
    const auto browser = std::dynamic_pointer_cast<NewsWebViewer>(presentedBrowser());
    // Waits until the browser's own web view reaches the other host's page, so the bar is drawn
    // for a loaded page.
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url() == otherBase + "/other"; }));
    settle();
    EXPECT_TRUE(widgetShows(screen(), "Lukk"));
    // Nothing to go back to yet: the history buttons are off.
    EXPECT_FALSE(clickButtonShowing(screen(), "Tilbake"));
    EXPECT_FALSE(browser->backButton()->isEnabled());
    const auto shot = screenshotFolder() / "desktop-in-app-browser.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());

    // Lukk must both dismiss the browser and take its bar off the screen.
    ASSERT_TRUE(clickButtonShowing(screen(), "Lukk"));
    settle();
    EXPECT_EQ(presentedBrowser(), nullptr);
    EXPECT_FALSE(widgetShows(screen(), "Lukk"));
}

TEST_F(ShellWindowTest, AlertCardButtonClosesIt) {
    launch();
    // The alert is put off by 10 ms, so the script has already returned true before the alert
    // appears.
    evaluate(*app->page->webView(), "setTimeout(function(){ alert('Melding') }, 10); true");
    // The alert counts as shown once the session's list of visible alerts is not empty.
    ASSERT_TRUE(waitFor([this] { return !session->alerts().visible().empty(); }));
    settle();
    EXPECT_TRUE(widgetShows(screen(), "Melding"));
    const auto shot = screenshotFolder() / "desktop-alert.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());
    // OK has to empty the list of visible alerts and take the card's text off the screen.
    ASSERT_TRUE(clickButtonShowing(screen(), "OK"));
    settle();
    EXPECT_TRUE(session->alerts().visible().empty());
    EXPECT_FALSE(widgetShows(screen(), "Melding"));
}

TEST_F(ShellWindowTest, RefreshShortcutReloadsThePageAfterASecond) {
    launch();
    const auto before = server.requestCount();
    // The shortcut's handler returns true when it starts a refresh, and the scroll view shows the
    // refresh state at once.
    ASSERT_TRUE(session->window()->renderer().refreshFrontPage());
    EXPECT_TRUE(app->page->webView()->scrollView().isRefreshing());
    // The reload is seen on the server as a higher request count. Both waits allow 5 seconds,
    // which covers the one-second delay in the test's name.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > before; }, 5));
    ASSERT_TRUE(waitFor([&] { return !app->page->webView()->scrollView().isRefreshing(); }, 5));
}

TEST_F(ShellWindowTest, NewsListShowsRowsAndTheirImagesArriveLater) {
    launch();
    // The session owns the platform, so the shared_ptr gets a deleter that does nothing. The list
    // can hold it without ever freeing it.
    auto list = std::make_shared<ArticlesListeTableViewController>(
        std::shared_ptr<Platform>(&session->platform(), [](Platform*) {}));
    // The dictionary gives the list its title and the feed address, which is served by the route
    // in serveSite.
    list->setWeatherConstantsDictionary(
        Value::dict({{"title", "Værnyheter"}, {"url", siteBase + "/rss/create.php"}}));
    // Each tapped row calls this factory with the article's address. The viewer it builds is what
    // gets pushed onto the stack.
    list->setArticleViewerFactory([&](const std::string& url) {
        auto viewer = std::make_shared<NewsWebViewer>(NewsWebViewer::kNibName, session->platform());
        viewer->setWebURL(url);
        return viewer;
    });
    app->navigation->setViewControllers({list}, false);
    // Three rows, one for each item in the served feed. The check on the data source comes first
    // because it can be null before the feed arrives.
    ASSERT_TRUE(waitFor([&] { return list->dataSource() && list->dataSource()->size() == 3; }));
    settle();
    EXPECT_TRUE(widgetShows(screen(), "Værnyheter"));
    // A count of 1 means the label reads exactly "Nyhet 2", with the trailing line break from the
    // feed taken out.
    EXPECT_EQ(countLabelsShowing(screen(), "Nyhet 2"), 1) << "the title without its line break";
    const auto first = list->wzTableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    // The pubDate "Fri, 06 Dec 2024 10:15:00 +0100" is shown in Norwegian, starting with "fredag,
    // 06 desember 2024".
    EXPECT_TRUE(first->detailTextLabel().text().starts_with("fredag, 06 desember 2024"));
    EXPECT_TRUE(widgetShows(screen(), first->detailTextLabel().text()));
    // Cells come first with text only. The image counts as arrived once the first cell's image
    // view holds bytes.
    ASSERT_TRUE(waitFor([&] {
        const auto cell = list->wzTableView()->cellForRowAtIndexPath({0, 0});
        return cell && cell->imageView()->imageBytes() != nullptr;
    }));
    settle();
    const auto shot = screenshotFolder() / "desktop-news-list.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());

    // A row opens its article.
    ASSERT_TRUE(clickRowShowing(screen(), "Nyhet 1"));
    settle();
    EXPECT_EQ(app->navigation->viewControllers().size(), 2u);
    // The back button shows "‹" followed by the title of the page below it.
    EXPECT_TRUE(widgetShows(screen(), "\u2039 Værnyheter")) << "the back button";
}

// A list whose rows the user may delete and move.
class EditableRows : public TableViewDataSource, public TableViewDelegate {
  public:
    // The same count is returned for any section, so the table has one section's worth of rows.
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& indexPath) override {
        // "row" is the identifier ListPage registers, so the dequeue gets a cell from that
        // factory.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        cell->textLabel().setText(rows[static_cast<std::size_t>(indexPath.row)]);
        cell->textLabel().setFont(Font::named("Helvetica-Bold", 22));
        cell->textLabel().setTextColor(Color::white());
        // The background alternates by row: row 0 gets menuCellBackground2_44.png, row 1 gets
        // menuCellBackground1_44.png, and so on.
        cell->setBackgroundImage(TableViewCell::BackgroundImage{
            indexPath.row % 2 ? "menuCellBackground1_44.png" : "menuCellBackground2_44.png", 0, 5});
        return cell;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    bool canMoveRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle,
                            const IndexPath& indexPath) override {
        // The row is erased before the table is told. When the table counts again, it then sees
        // one row fewer.
        rows.erase(rows.begin() + indexPath.row);
        table.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
    }
    // Copy, erase, then insert at the target index. Moving from 0 to 1 in Oslo, Bergen, Tromsø
    // gives Bergen, Tromsø after the erase, then Bergen, Oslo, Tromsø after the insert.
    void moveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override {
        const std::string row = rows[static_cast<std::size_t>(from.row)];
        rows.erase(rows.begin() + from.row);
        rows.insert(rows.begin() + to.row, row);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        // Only the selected row index is recorded, in the order of taps.
        selected.push_back(indexPath.row);
    }
    std::vector<std::string> rows{"Oslo", "Bergen", "Tromsø"};
    std::vector<int> selected;
};

// The page owns both the table and its model. The member initialisers run before the constructor
// body, so both exist when they are wired together.
class ListPage : public ViewController {
  public:
    ListPage() {
        // Registers the cell factory under "row", so cellForRowAtIndexPath can dequeue cells.
        table->registerNib({"row", [] { return std::make_shared<TableViewCell>(); }}, "row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->setBackgroundColor(Color::darkGray());
        table->setSeparatorStyle(TableView::SeparatorStyle::None);
        table->setContentInset({22, 0, 0, 0});
        // Reloads once the data source is set, so the first drawing already has the three rows.
        table->reloadData();
        setTitle("Favoritter");
    }
    // Hands the table to whoever asks for this page's table view.
    std::shared_ptr<TableView> tableView() const override { return table; }
    std::shared_ptr<EditableRows> rows = std::make_shared<EditableRows>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{{0, 0}, {375, 600}});
};

TEST_F(ShellWindowTest, ListRowsAreSelectedDeletedAndMoved) {
    launch();
    auto page = std::make_shared<ListPage>();
    app->navigation->setViewControllers({page}, false);
    settle();
    // Bergen is row 1, and the delegate records that index.
    ASSERT_TRUE(clickRowShowing(screen(), "Bergen"));
    EXPECT_EQ(page->rows->selected, std::vector<int>{1});

    page->table->setEditing(true, false);
    // The session is synced at once, so the edit controls are built before the wait and the
    // screenshot.
    session->syncNow();
    settle();
    const auto shot = screenshotFolder() / "desktop-editable-list.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());
    // The first row's buttons come first: move Oslo down, then delete the new first row.
    ASSERT_TRUE(clickButtonShowing(screen(), "move-down"));
    settle();
    EXPECT_EQ(page->rows->rows, (std::vector<std::string>{"Bergen", "Oslo", "Tromsø"}));
    // After the move, the first delete button belongs to Bergen, now at row 0. That leaves Oslo
    // and Tromsø.
    ASSERT_TRUE(clickButtonShowing(screen(), "delete"));
    settle();
    EXPECT_EQ(page->rows->rows, (std::vector<std::string>{"Oslo", "Tromsø"}));
    EXPECT_EQ(countLabelsShowing(screen(), "Bergen"), 0);
    // The table's own count agrees with the model after the delete.
    EXPECT_EQ(page->table->numberOfRowsInSection(0), 2);
}

TEST_F(ShellWindowTest, ClosingTheWindowTerminatesTheApplication) {
    launch();
    bool closed = false;
    // The listener is set before the close, so the closed event cannot be missed.
    session->setClosedListener([&] { closed = true; });
    session->window()->close();
    ASSERT_TRUE(waitFor([&] { return closed; }, 5));
    // The lifecycle has to start with active and end with terminate, and the session has to mark
    // itself terminated.
    ASSERT_FALSE(app->lifecycle.empty());
    EXPECT_EQ(app->lifecycle.front(), "active");
    EXPECT_EQ(app->lifecycle.back(), "terminate");
    EXPECT_TRUE(session->hasTerminated());
}

}  // namespace

}  // namespace ulvo::test

namespace ulvo::test {

namespace {

TEST_F(ShellWindowTest, SettingsPageSetsThePositionTheLocationServiceReports) {
    launch();
    const auto manager = session->platform().locationManager();
    // No position has been saved yet, so location access is still undetermined.
    EXPECT_EQ(manager->authorizationStatus(), AuthorizationStatus::NotDetermined);
    // Opening the app settings address is what brings up the settings page window.
    ASSERT_TRUE(session->platform().application().openURL(kAppSettingsUrl));
    GtkWindow* page = openSettingsPage();
    ASSERT_NE(page, nullptr);
    // The widget queries take a widget as their root, so the window pointer is cast to one.
    auto* root = reinterpret_cast<GtkWidget*>(page);
    settle();
    // A position out of range is refused and says so.
    ASSERT_TRUE(enterText(root, "latitude", "123"));
    ASSERT_TRUE(enterText(root, "longitude", "10,75"));
    ASSERT_TRUE(clickButtonShowing(root, "save"));
    EXPECT_EQ(manager->authorizationStatus(), AuthorizationStatus::NotDetermined);
    EXPECT_TRUE(
        widgetShows(root, "Ugyldig posisjon: breddegrad −90 til 90, lengdegrad −180 til 180"));
    // Only the latitude is changed. The second save uses 59,9 and the earlier 10,75, stored as
    // 59.9 and 10.75.
    ASSERT_TRUE(enterText(root, "latitude", "59,9"));
    ASSERT_TRUE(clickButtonShowing(root, "save"));
    // A valid saved position is what grants when-in-use access.
    EXPECT_EQ(manager->authorizationStatus(), AuthorizationStatus::AuthorizedWhenInUse);
    const auto stored = settingsPosition(session->platform().defaults());
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->latitude, 59.9);
    EXPECT_DOUBLE_EQ(stored->longitude, 10.75);
    const auto shot = screenshotFolder() / "desktop-settings-page.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));

    // The page was the application's time away: closing it brings it back
    // to the foreground, where the pin looks at the position again.
    EXPECT_NE(std::find(app->lifecycle.begin(), app->lifecycle.end(), "background"),
              app->lifecycle.end());
    // The list is cleared so the check after closing sees only the events that closing causes.
    app->lifecycle.clear();
    ASSERT_TRUE(clickButtonShowing(root, "Lukk"));
    ASSERT_TRUE(waitFor([] { return openSettingsPage() == nullptr; }));
    EXPECT_EQ(app->lifecycle, (std::vector<std::string>{"foreground", "active"}));
}

TEST_F(ShellWindowTest, APickedTownFillsInItsCoordinates) {
    launch();
    ASSERT_TRUE(session->platform().application().openURL(kAppSettingsUrl));
    auto* root = reinterpret_cast<GtkWidget*>(openSettingsPage());
    ASSERT_NE(root, nullptr);
    // Bergen's coordinates are looked up in the place list, so the saved values can be compared
    // with them.
    const auto& places = norwegianPlaces();
    const auto bergen = std::find_if(places.begin(), places.end(), [](const Place& place) {
        return place.name == std::string("Bergen");
    });
    ASSERT_NE(bergen, places.end());
    // Picking the town fills in the coordinate fields, and save then stores them.
    ASSERT_TRUE(selectDropDownItem(root, "place", "Bergen"));
    ASSERT_TRUE(clickButtonShowing(root, "save"));
    const auto stored = settingsPosition(session->platform().defaults());
    ASSERT_TRUE(stored);
    // The coordinates are compared within 1e-4, not exactly.
    EXPECT_NEAR(stored->latitude, bergen->latitude, 1e-4);
    EXPECT_NEAR(stored->longitude, bergen->longitude, 1e-4);
    EXPECT_EQ(session->platform().locationManager()->authorizationStatus(),
              AuthorizationStatus::AuthorizedWhenInUse);
    ASSERT_TRUE(clickButtonShowing(root, "Lukk"));
}

// Checks the window as it looks from inside the termination callback.
TEST_F(ShellWindowTest, ClosingHidesTheWindowBeforeTheTerminationWait) {
    launch();
    settle();
    ASSERT_TRUE(widgetShows(screen(), "Meny"));
    std::optional<bool> shownAtTermination;
    // The callback records whether the menu button is still showing at the moment of termination.
    app->onTerminate = [&] { shownAtTermination = widgetShows(screen(), "Meny"); };
    session->window()->close();
    // The value is checked right after close, with no wait, so the callback must run before close
    // returns.
    ASSERT_TRUE(shownAtTermination.has_value());
    EXPECT_FALSE(*shownAtTermination);
}

TEST_F(ShellWindowTest, AFailedLoadSaysSoAndRetries) {
    launch();
    settle();
    const auto webView = app->page->webView();
    const std::string address = webView->url();
    // The port is kept so the server can come back at the same address the page was loaded from.
    const int port = server.port();
    server.stop();
    // With the server stopped, this reload fails, and the window shows its failure text and a
    // retry button.
    webView->reload();
    const std::string text = "Fikk ikke kontakt med nettstedet.";
    ASSERT_TRUE(waitFor([&] { return widgetShows(screen(), text); }));
    EXPECT_TRUE(widgetShows(screen(), "Prøv igjen"));
    const auto shot = screenshotFolder() / "desktop-load-failed.png";
    ASSERT_TRUE(session->saveWindowScreenshot(shot));
    std::printf("screenshot: %s\n", shot.c_str());

    server.start(port);
    // Counts the pages loaded before the retry, so only a new load ends the wait.
    const std::size_t loaded = session->pagesLoaded();
    ASSERT_TRUE(clickButtonShowing(screen(), "Prøv igjen"));
    ASSERT_TRUE(waitFor([&] { return session->pagesLoaded() > loaded; }));
    settle();
    EXPECT_FALSE(widgetShows(screen(), text));
    // The retry has to load the address that failed, and the failure text must be gone afterwards.
    EXPECT_TRUE(sameWebUrl(webView->url(), address)) << webView->url();
}

}  // namespace

}  // namespace ulvo::test
