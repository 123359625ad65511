// The weather page on real WebKit: its navigation policy, scripts, tracking,
// ad tags, alerts and sharing, as a person using the window would see them.
#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "platform/gtk/GtkWebView.h"
#include "tracking/WZAdTagAdapter.h"
#include "tracking/WebViewGlimr.h"
#include "weather/WZPopupWebViewController.h"

namespace ulvo::test {

namespace {

// Every test calls launch() before anything else: webView() dereferences app->page without a
// check, so the helpers below are only used after the app has a page.
class WeatherPageTest : public DesktopFixture {
  protected:
    WebView& webView() { return *app->page->webView(); }

    // Clicks the link with `id` in the page, as a person would.
    void clickLink(const std::string& id) {
        // Clicking through script sends the navigation through the page's own link handling. The
        // click's effects come later, so callers wait for them with waitFor.
        evaluate(webView(), "document.getElementById('" + id + "').click(); true");
    }

    // Scans every request the fixture's server has recorded. The match is exact, so "/frame?x"
    // would not count as "/frame".
    bool requested(const std::string& path) const {
        for (const auto& request : server.requests()) {
            if (request.path == path) return true;
        }
        return false;
    }
};

TEST_F(WeatherPageTest, HomePageLoadsWithoutWww) {
    LogCapture log;
    launch();
    EXPECT_EQ(webView().url(), siteBase + "/?app=weatherapp");
    EXPECT_TRUE(log.contains("Will not load request: http://www." + siteHost));
    // A progress of exactly 1.0 means the load ran to completion.
    EXPECT_DOUBLE_EQ(webView().estimatedProgress(), 1.0);
    // The progress bar hides half a second after the load.
    EXPECT_TRUE(waitFor([this] { return app->page->progressView()->alpha() == 0; }, 3));
}

// The UserAgent default is set before launch, so the very first request to "/" already carries it.
TEST_F(WeatherPageTest, PagesAreAskedForWithTheUserAgentOfTheDefaults) {
    // The app's marks; WebKit would refuse "WZ/Ulvo/420" as a product.
    session->platform().defaults().setObject(
        Value("UlvoTest/4.2 (desktop) wz_app_ulvo WZ/Ulvo/420 WZ-App"), "UserAgent");
    launch();
    std::string agent;
    for (const auto& request : server.requests()) {
        // Keeps the last request to "/", so a later reload of the home page would be the one
        // checked.
        if (request.path == "/") agent = request.header("User-Agent");
    }
    // The agent passes through with one change: "WZ/Ulvo/420" becomes "(WZ/Ulvo/420)", and the
    // other tokens are unchanged.
    EXPECT_EQ(agent, "UlvoTest/4.2 (desktop) wz_app_ulvo (WZ/Ulvo/420) WZ-App");
}

TEST_F(WeatherPageTest, SiteLinksStayAndOtherLinksOpenTheBrowser) {
    launch();
    clickLink("page2");
    // A link on the site's own host navigates in place, and no browser is presented.
    ASSERT_TRUE(waitFor([this] { return webView().url() == siteBase + "/page2"; }));
    EXPECT_EQ(presentedBrowser(), nullptr);

    evaluate(webView(), "history.back(); true");
    // Three loads so far: the home page, /page2, and the home page again after going back.
    ASSERT_TRUE(waitFor([this] { return session->pagesLoaded() >= 3; }));
    clickLink("info");
    ASSERT_TRUE(waitFor([this] { return presentedBrowser() != nullptr; }));
    auto browser = std::dynamic_pointer_cast<NewsWebViewer>(presentedBrowser());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->webURL().value_or(""), siteBase + "/info");
    EXPECT_EQ(webView().url(), siteBase + "/?app=weatherapp") << "the page stays";
    // The browser shows the page in its own web view.
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url() == siteBase + "/info"; }));

    // "Lukk" closes it; a link to another host opens it again.
    browser->navigationItem().leftBarButtonItem()->tap();
    // Checked without waiting, so dismissing the browser on the tap must happen at once.
    EXPECT_EQ(presentedBrowser(), nullptr);
    clickLink("other");
    ASSERT_TRUE(waitFor([this] { return presentedBrowser() != nullptr; }));
    browser = std::dynamic_pointer_cast<NewsWebViewer>(presentedBrowser());
    EXPECT_EQ(browser->webURL().value_or(""), otherBase + "/other");
}

TEST_F(WeatherPageTest, ScriptRedirectOfTheTopDocumentOpensTheBrowserAndIframesStay) {
    launch();
    // An iframe from another host loads inside the page.
    evaluate(webView(), "var f = document.createElement('iframe'); f.src = '" + otherBase +
                            "/frame'; document.body.appendChild(f); true");
    // The one fixture server also records requests for otherBase, so the iframe's request shows up
    // here.
    ASSERT_TRUE(waitFor([this] { return requested("/frame"); }));
    ASSERT_TRUE(waitFor([this] {
        // This is true once the iframe's window exists, which waits for the frame to be attached.
        return evaluate(webView(), "document.querySelector('iframe').contentWindow.length >= 0")
            .asBoolean()
            .value_or(false);
    }));
    EXPECT_EQ(presentedBrowser(), nullptr);

    // A script sends the top document elsewhere: the browser opens, the page stays.
    webView().loadRequest(siteBase + "/redirect-top");
    ASSERT_TRUE(waitFor([this] { return presentedBrowser() != nullptr; }));
    const auto browser = std::dynamic_pointer_cast<NewsWebViewer>(presentedBrowser());
    EXPECT_EQ(browser->webURL().value_or(""), otherBase + "/elsewhere");
    // The top view stays on /redirect-top; only the browser follows the script's redirect.
    EXPECT_EQ(webView().url(), siteBase + "/redirect-top");
}

TEST_F(WeatherPageTest, SubheaderReachesTrackingAndBlankTargetsAreRemoved) {
    launch();
    ASSERT_TRUE(
        waitFor([this] { return hasEvent(*tracked, kWZTrackingManagerOpenWeatherForecastEvent); }));
    // Every forecast event is checked, not only the first, so a duplicate with other properties
    // would fail.
    for (const auto& event : tracked->events) {
        if (event.name != kWZTrackingManagerOpenWeatherForecastEvent) continue;
        EXPECT_EQ(event.properties["cityName"].stringOr(""), "Været - Oslo");
        EXPECT_EQ(event.properties["contentType"].stringOr(""), "web");
    }
    // The _blank targets are removed after the load, so the count is polled until it reaches zero.
    EXPECT_TRUE(waitFor([this] {
        return evaluate(webView(), "document.querySelectorAll('a[target=_blank]').length")
                   .asInteger() == 0;
    }));
}

TEST_F(WeatherPageTest, AdTagsReachTheLoadedPageAndAQuoteStaysInTheString) {
    // The second tag holds quotes and a statement. The checks below prove it arrives only as text:
    // window.hacked must stay undefined.
    WZAdTagAdapter::addTagsFromGlimrAudience({"sport", "it's'; window.hacked=1; '"},
                                             session->platform());
    launch();
    // The page's own adtags member stays; the next navigation decision (an
    // advert's frame) hands the page the tags.
    evaluate(webView(), "window.adtags = {site: 'ulvo'}; true");
    evaluate(webView(), "var f = document.createElement('iframe'); f.src = '" + otherBase +
                            "/frame'; document.body.appendChild(f); true");
    ASSERT_TRUE(waitFor([this] {
        return evaluate(webView(), "typeof window.adtags.getTags").stringOr("") == "function";
    }));
    // The tags are joined with a comma in order, so {"sport", "it's'; window.hacked=1; '"} gives
    // "sport,it's'; window.hacked=1; '".
    EXPECT_EQ(evaluate(webView(), "window.adtags.getTags()").stringOr(""),
              "sport,it's'; window.hacked=1; '");
    EXPECT_EQ(evaluate(webView(), "window.adtags.site").stringOr(""), "ulvo");
    EXPECT_EQ(evaluate(webView(), "typeof window.hacked").stringOr(""), "undefined");
}

TEST_F(WeatherPageTest, PageAlertShowsTheUlvoAlert) {
    launch();
    // The setTimeout lets evaluate return before the alert fires. The check afterwards shows the
    // page was not left blocked by it.
    evaluate(webView(), "setTimeout(function(){ alert('Hei fra siden') }, 10); true");
    ASSERT_TRUE(waitFor([this] { return !session->alerts().visible().empty(); }));
    const auto alert = session->alerts().visible().back();
    EXPECT_EQ(alert->title(), "Ulvo");
    EXPECT_EQ(alert->message(), "Hei fra siden");
    EXPECT_EQ(alert->buttons(), std::vector<std::string>{"OK"});
    // The page went on at once: it still runs scripts.
    EXPECT_EQ(evaluate(webView(), "1 + 1").asInteger(), 2);
}

TEST_F(WeatherPageTest, ShareMakesAPngAndSavesIt) {
    launch();
    app->page->shareSomething();
    // shareSomething presents its sheet at once on the container, with no wait needed.
    const auto sheets = presentedControllers(app->container);
    ASSERT_EQ(sheets.size(), 1u);
    const auto sheet = std::dynamic_pointer_cast<ShareSheet>(sheets.front());
    ASSERT_NE(sheet, nullptr);
    // Item 1 is the image and item 2 is the page's URL as text; item 0 is not checked here.
    ASSERT_EQ(sheet->items().size(), 3u);
    const Image& image = sheet->items()[1].image;
    ASSERT_TRUE(image.png);
    ASSERT_GT(image.png->size(), 100u);
    // Bytes 1 to 3 of the PNG file signature spell "PNG".
    EXPECT_EQ(image.png->substr(1, 3), "PNG");
    EXPECT_EQ(sheet->items()[2].text, siteBase + "/?app=weatherapp");

    const auto folder = home.path() / "shared";
    std::filesystem::create_directories(folder);
    // The share folder is new and is set before the channel is chosen, so the loop below counts
    // only the file this save wrote.
    session->window()->renderer().setShareFolder(folder);
    session->window()->renderer().chooseShareChannel(sheet, std::string(sharechannel::kSaveImage));
    // Choosing a channel dismisses the sheet.
    EXPECT_TRUE(presentedControllers(app->container).empty());
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".png");
        EXPECT_GT(entry.file_size(), 100u);
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // A channel without a confirmation title: an alert without one.
    ASSERT_EQ(session->alerts().visible().size(), 1u);
    EXPECT_EQ(session->alerts().visible().back()->title(), "");
    EXPECT_EQ(session->alerts().visible().back()->buttons(), std::vector<std::string>{"ok"});
}

TEST_F(WeatherPageTest, WindowScreenshotIsSaved) {
    launch();
    // The predicate is never true, so this only spins the main loop for half a second; the result
    // is ignored.
    waitFor([] { return false; }, 0.5);  // the first paint
    const auto path = screenshotFolder() / "desktop-weather-page.png";
    ASSERT_TRUE(session->saveWindowScreenshot(path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace

}  // namespace ulvo::test
