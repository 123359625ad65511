/*
 * Tests the favourite star on a loaded weather page. The page asks its web view for the subheader
 * by script and uses it as the title. A tap adds or removes a title-and-url record in the shared
 * favourites store. The star image follows the store on load and on appearing. A page without a
 * subheader gets a fixed title, and a page released before the script answers adds nothing.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo::test {
namespace {

constexpr const char* kOslo = "http://ulvo.no/sted/Norge/Oslo";

class FavoriteStar : public PageFixture {
  protected:
    // A loaded page whose subheader reads `subheader`, with a star from the
    // screen layout.
    void showPlace(const std::string& subheader) {
        showLoadedPage();
        // Answers only the subheader script. Every other script gets an empty result.
        web().setScriptResponder([subheader](const std::string& script) {
            if (script == WZWeatherWebViewController::kSubheaderScript)
                return HeadlessWebView::ScriptResult{Value(subheader), std::nullopt};
            return HeadlessWebView::ScriptResult{};
        });
        // The URL and the star are set before the queue runs, so the star's first state is
        // computed for this place.
        page->setWebURL(kOslo);
        page->setFavoriteButton(star);
        tp.mainQueue().runUntilIdle();
    }
    std::shared_ptr<WZFavoriteViewController> store() {
        return WZFavoriteViewController::sharedWZFavoriteManager(tp.platform());
    }

    std::shared_ptr<Button> star = std::make_shared<Button>("FavoriteStar.png");
};

TEST_F(FavoriteStar, TapAddsThePlaceAndTapAgainRemovesIt) {
    // This subheader becomes the title "Oslo", as the record checked below shows.
    showPlace("Værvarsel -  Oslo \n");
    EXPECT_EQ(star->imageName(), "FavoriteStar.png");

    star->tap();
    tp.mainQueue().runUntilIdle();
    const Value oslo = Value::dict({{"title", "Oslo"}, {"url", kOslo}});
    EXPECT_EQ(page->favDict(), oslo);
    EXPECT_EQ(store()->favorites(), Array{oslo});
    EXPECT_EQ(star->imageName(), "FavoriteStarACTIVE.png");

    star->tap();
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(store()->favorites().empty());
    EXPECT_EQ(star->imageName(), "FavoriteStar.png");
}

TEST_F(FavoriteStar, StarFollowsTheStoreOnLoadAndOnAppearing) {
    store()->addFavorite(Value::dict({{"title", "Oslo"}, {"url", kOslo}}));
    // The store already holds the Oslo url, so the star is active even though the subheader gives
    // a different title.
    showPlace("Bergen sentrum");  // the address decides, not the title
    EXPECT_EQ(star->imageName(), "FavoriteStarACTIVE.png");
    EXPECT_EQ(page->favDict()["title"], Value("Bergen sentrum"));

    store()->removeFavorite(Value::dict({{"url", kOslo}}));
    // Appearing again re-reads the store and turns the star off. Finishing a navigation re-reads
    // it again below.
    page->viewWillAppear(false);
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(star->imageName(), "FavoriteStar.png");

    store()->addFavorite(Value::dict({{"title", "Oslo"}, {"url", kOslo}}));
    web().finishNavigation();
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(star->imageName(), "FavoriteStarACTIVE.png");
}

TEST_F(FavoriteStar, APageWithoutSubheaderIsKeptAsWZFavoritt) {
    showLoadedPage();  // the script answers nothing
    page->setWebURL(kOslo);
    // No subheader answer makes the page store "WZ Favoritt" as the title.
    page->toggleFavorite();
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(store()->favorites(), Array{Value::dict({{"title", "WZ Favoritt"}, {"url", kOslo}})});
}

TEST_F(FavoriteStar, APageGoneBeforeTheScriptAnswersChangesNothing) {
    showPlace("Oslo");
    tp.mainQueue().advance(1);  // the progress bar's hide lets go of the page
    star->tap();
    // Dropping every strong reference and asserting the page is gone checks that the pending
    // script answer does not keep it alive. Once that answer runs, the store is still empty.
    const std::weak_ptr<WZWeatherWebViewController> gone = page;
    navigation.reset();
    container.reset();
    page.reset();
    ASSERT_TRUE(gone.expired());
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(store()->favorites().empty());
}

}  // namespace
}  // namespace ulvo::test
