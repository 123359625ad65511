/*
 * Tests the favourites list screen on its plist file in the documents folder. Rows come from the
 * file, and the edit button toggles editing mode. Moves and deletes rewrite the file and survive a
 * relaunch. Selecting a row opens one reused weather page, with the layout chosen by device idiom,
 * and a star tapped on that page shows on the list. Tests write the file before showList so the
 * shared list reads it. fileContents flushes first so pending changes are on disk.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/headless/TableViewRecord.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo::test {
namespace {

// A favourite is a dictionary with a title and a url.
Value record(const std::string& title, const std::string& url) {
    return Value::dict({{"title", title}, {"url", url}});
}

class FavoriteList : public PageFixture {
  protected:
    // Writes the favourites file as a hand or an earlier run left it.
    void writeFile(const Value& contents) {
        // Writes where the list reads. fileContents later reads the same file back through
        // favoritesPath().
        const auto path = tp.platform().home().documents() / "favorites.plist";
        ASSERT_TRUE(files::writeAtomically(path, plist::encode(contents).value()).ok());
    }
    Value fileContents() {
        // Flushes before reading so the file reflects every change the list still holds.
        list->flush();
        const auto bytes = files::read(list->favoritesPath());
        // A missing file gives an absent Value instead of failing.
        return bytes.hasValue() ? plist::decode(bytes.value()).value() : Value();
    }
    // The list screen on screen in its stack.
    void showList() {
        // The list is a shared instance per platform, so after a relaunch showList fetches the new
        // run's list.
        list = WZFavoriteViewController::sharedWZFavoriteManager(tp.platform());
        navigation = NavigationController::create(list);
        container = SideMenuContainer::create(navigation, std::make_shared<ViewController>());
    }
    TableView& table() { return *list->favTableView(); }
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        // Reads row texts from the table's record. A row without text counts as an empty title.
        const Value rows = recordTableView(table())["rows"];
        for (const auto& row : *rows.asArray())
            titles.push_back(row["text"].stringOr(""));
        return titles;
    }

    std::shared_ptr<WZFavoriteViewController> list;
};

TEST_F(FavoriteList, FreshInstallShowsNoRowsAndTracksTheOpening) {
    showList();
    EXPECT_EQ(recordTableView(table())["rowCount"], Value(0));
    // The table fills the default screen and resizes with the page.
    EXPECT_EQ(table().frame(), (Rect{{0, 0}, kDefaultScreenSize}));
    EXPECT_TRUE(table().resizesWithPage());
    const auto opened = eventsNamed(kWZTrackingManagerOpenFavouritesEvent);
    ASSERT_EQ(opened.size(), 1u);
    // Opening the list tracks exactly one favourites event with contentType webpage. Merely
    // showing the list creates no file.
    EXPECT_EQ(opened[0].properties, Value::dict({{"contentType", "webpage"}}));
    EXPECT_FALSE(std::filesystem::exists(list->favoritesPath()));
}

TEST_F(FavoriteList, RowsShowTitlesAndTheEditButtonSwitchesEditingMode) {
    writeFile(Value::list({record("Oslo", "u1"), record("Bergen", "u2")}));
    showList();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Oslo", "Bergen"}));
    const auto cell = table().cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(cell->reuseIdentifier(), "favId");
    EXPECT_EQ(cell->textLabel().font(), Font::boldSystemFont(14));

    const auto& items = list->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->title(), "Rediger");
    // Outside editing mode the user cannot move rows.
    EXPECT_FALSE(table().moveRowByUser({0, 0}, {0, 1}));  // moving needs editing mode
    items[0]->tap();
    EXPECT_TRUE(table().isEditing());
    EXPECT_EQ(list->navigationItem().rightBarButtonItems()[0]->title(), "Ferdig");
    list->navigationItem().rightBarButtonItems()[0]->tap();
    EXPECT_FALSE(table().isEditing());
}

TEST_F(FavoriteList, DeletingAndMovingRowsRewriteTheFile) {
    writeFile(Value::list({record("1", "u1"), record("2", "u2"), record("3", "u3")}));
    showList();
    // editFavorites enters editing mode without the bar button.
    list->editFavorites();
    // Trace: moving row 0 to row 2 turns 1,2,3 into 2,3,1 in the file and the table. isFavorite
    // matches on the url alone.
    ASSERT_TRUE(table().moveRowByUser({0, 0}, {0, 2}));
    EXPECT_EQ(fileContents(),
              Value::list({record("2", "u2"), record("3", "u3"), record("1", "u1")}));
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_TRUE(list->isFavorite(record("", "u1")));

    // Deleting row 1 of 2,3,1 removes 3, leaving 2,1, with a fade animation.
    ASSERT_TRUE(table().deleteRowByUser({0, 1}));
    EXPECT_EQ(fileContents(), Value::list({record("2", "u2"), record("1", "u1")}));
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(table().lastRowAnimation(), TableViewRowAnimation::Fade);
    EXPECT_FALSE(list->isFavorite(record("", "u3")));

    // Still in the file after a restart.
    tp.relaunch();
    showList();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"2", "1"}));
}

// A hand-edited file: a repeated address and a record without one. Each
// delete takes exactly the row the user chose.
TEST_F(FavoriteList, HandEditedRowsAreDeletedOneForOne) {
    const Value noUrl = Value::dict({{"title", "Uten adresse"}});
    writeFile(Value::list({record("A", "u1"), noUrl, record("A2", "u1")}));
    showList();
    // The rows keep the file's order, including the record without a url and the repeated url.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "Uten adresse", "A2"}));

    const std::size_t pushed = navigation->viewControllers().size();
    // A row with no url pushes nothing.
    table().selectRowByUser({0, 1});  // nothing to open
    EXPECT_EQ(navigation->viewControllers().size(), pushed);

    // Trace: deleting row 1 removes the record without a url. Deleting row 0 then removes "A" but
    // not "A2", although both share u1, so u1 stays a favourite.
    ASSERT_TRUE(table().deleteRowByUser({0, 1}));
    EXPECT_EQ(fileContents(), Value::list({record("A", "u1"), record("A2", "u1")}));
    ASSERT_TRUE(table().deleteRowByUser({0, 0}));
    EXPECT_EQ(fileContents(), Value::list({record("A2", "u1")}));
    EXPECT_EQ(rowTitles(), std::vector<std::string>{"A2"});
    EXPECT_TRUE(list->isFavorite(record("", "u1")));
}

TEST_F(FavoriteList, SelectingOpensOneReusedWeatherPageWithABackButton) {
    writeFile(Value::list({record("Oslo", "http://ulvo.no/sted/oslo"),
                           record("Bergen", "http://ulvo.no/sted/bergen")}));
    showList();
    // Selecting deselects with animation and sets the back title. It pushes an iPhone-layout
    // weather page, animated, loading the chosen url.
    table().selectRowByUser({0, 1});
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_TRUE(table().lastDeselectionWasAnimated());
    EXPECT_EQ(list->navigationItem().backButtonTitle(), "Tilbake");
    const auto opened = list->wzWeatherViewController();
    ASSERT_TRUE(opened);
    EXPECT_EQ(navigation->topViewController(), opened);
    EXPECT_TRUE(navigation->lastChangeWasAnimated());
    EXPECT_EQ(opened->nibName(), "WZWeatherWebViewController_iPhone");
    EXPECT_EQ(opened->webURL(), "http://ulvo.no/sted/bergen");
    const auto& web = static_cast<HeadlessWebView&>(*opened->webView());
    EXPECT_EQ(web.requestedLoads().back(), "http://ulvo.no/sted/bergen");

    // After popping, the next selection reuses the same controller and loads the Oslo url into it.
    navigation->popViewController(true);
    table().selectRowByUser({0, 0});
    EXPECT_EQ(list->wzWeatherViewController(), opened);
    EXPECT_EQ(web.requestedLoads().back(), "http://ulvo.no/sted/oslo");
}

TEST_F(FavoriteList, TabletsOpenTheTabletLayout) {
    // The pad idiom makes the list open the iPad layout.
    tp.platform().setIdiom(UserInterfaceIdiom::Pad);
    writeFile(Value::list({record("Oslo", "u1")}));
    showList();
    table().selectRowByUser({0, 0});
    EXPECT_EQ(list->wzWeatherViewController()->nibName(), "WZWeatherWebViewController_iPad");
}

// The star of a page opened from the list takes the place out; back on the
// list, its row is gone and the rows left delete as they show.
TEST_F(FavoriteList, AStarTappedOnAnOpenedPageShowsOnTheList) {
    writeFile(Value::list({record("Oslo", "u1"), record("Bergen", "u2")}));
    showList();
    table().selectRowByUser({0, 0});
    // The star is attached after the page opens. The queue run marks it active because u1 is in
    // the list.
    auto star = std::make_shared<Button>("FavoriteStar.png");
    list->wzWeatherViewController()->setFavoriteButton(star);
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(star->imageName(), "FavoriteStarACTIVE.png");
    // Tapping removes Oslo. Back on the list only Bergen remains, and deleting it leaves an empty
    // array in the file rather than no file.
    star->tap();
    tp.mainQueue().runUntilIdle();
    navigation->popViewController(true);
    EXPECT_EQ(rowTitles(), std::vector<std::string>{"Bergen"});
    ASSERT_TRUE(table().deleteRowByUser({0, 0}));
    EXPECT_EQ(fileContents(), Value(Array{}));
}

}  // namespace
}  // namespace ulvo::test
