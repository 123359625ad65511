/*
 * Tests the weather page controller against a headless web view, driving it the way a user and the
 * web engine would and checking what the page shows, loads, logs and tracks. Each test first calls
 * showPage or showLoadedPage, then acts through web(), the page or the navigation objects. Work
 * the page puts on the main queue only runs when the test calls runUntilIdle or advance, so timed
 * behaviour is checked by advancing the queue in small steps. The fixture's shared objects (tp,
 * page, navigation, container) are the state every test reads.
 */
#include "weather/WZWeatherWebViewController.h"

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/Log.h"
#include "tracking/WZAdTagAdapter.h"
#include "tracking/WebViewGlimr.h"
#include "weather/WZPopupWebViewController.h"

namespace ulvo::test {
namespace {

constexpr const char* kHome = "http://ulvo.no?app=weatherapp";

// Adds nothing to PageFixture; it only gives these tests a common name.
class WeatherPage : public PageFixture {};

TEST_F(WeatherPage, FirstLoadOfTheWwwHomeUrlIsCancelledAndRewritten) {
    LogCapture log;
    // Showing the page only requests the www address; the navigation decisions arrive once the
    // queue runs.
    showPage();
    EXPECT_EQ(web().requestedLoads(),
              (std::vector<std::string>{"http://www.ulvo.no?app=weatherapp"}));
    // Lets the web view deliver both decisions: the refused www load, then the rewritten home
    // load.
    tp.mainQueue().runUntilIdle();
    ASSERT_EQ(web().decisions().size(), 2u);
    EXPECT_EQ(web().decisions()[0].policy, NavigationActionPolicy::Cancel);
    EXPECT_EQ(web().decisions()[1].action.url, kHome);
    EXPECT_EQ(web().decisions()[1].policy, NavigationActionPolicy::Allow);
    EXPECT_EQ(web().url(), kHome);
    EXPECT_TRUE(log.contains("Will not load request: http://www.ulvo.no?app=weatherapp"));
    EXPECT_TRUE(
        log.contains("shouldStartLoadWithRequest url " + std::string(kHome) + ", type= -1"));
    // refresh keeps the page's URL: the menu item's www form.
    EXPECT_EQ(page->webURL(), "http://www.ulvo.no?app=weatherapp");
}

TEST_F(WeatherPage, SetUpBuildsTheBarsAndTheSharedWebView) {
    showPage();
    EXPECT_EQ(page->navigationItem().titleImageName(), WZWeatherWebViewController::kSiteLogoImage);
    EXPECT_FALSE(page->webView()->scrollView().showsHorizontalScrollIndicator());
    EXPECT_EQ(page->webView()->context(), sharedProcessPool(tp.platform()));
    EXPECT_EQ(page->webView()->superview(), page->webViewContainer());
    EXPECT_EQ(page->webView()->frame(), page->webViewContainer()->bounds());
    EXPECT_EQ(page->webView()->scrollView().delegate(), page->fastScrollDelegate());
    // Starting a drag goes through the fast-scroll delegate, which must leave the deceleration
    // rate at Normal.
    page->webView()->scrollView().beginDragging();
    EXPECT_EQ(page->webView()->scrollView().decelerationRate(),
              ScrollView::DecelerationRate::Normal);
    const auto& bar = page->progressView();
    EXPECT_EQ(bar->superview().get(), &navigation->navigationBar());
    // The bar sits at y 44 in the navigation bar, 375 wide and 2 high.
    EXPECT_EQ(bar->frame(), (Rect{{0, 44}, {375, 2}}));
    EXPECT_EQ(bar->progressTintColor(), Color::lightGray());
    // Before any progress is reported, the bar starts at 0.3.
    EXPECT_DOUBLE_EQ(bar->progress(), 0.3);
    EXPECT_EQ(page->prefixesToAlwaysOpenInMain().front(), "http://ulvo.no");
}

TEST_F(WeatherPage, ProgressBarHidesHalfASecondAfterPassingAlmostOne) {
    showPage();
    tp.mainQueue().runUntilIdle();
    const auto& bar = page->progressView();
    // 0.9999 does not count as finished: five seconds later the bar is still shown at full height.
    web().reportProgress(0.9999);
    tp.mainQueue().advance(5);
    EXPECT_DOUBLE_EQ(bar->progress(), 0.9999);
    EXPECT_EQ(bar->frame().size.height, 2.0);
    EXPECT_EQ(bar->alpha(), 1.0);
    EXPECT_EQ(page->progressHeight(), 2.0);

    // Reaching 1.0 schedules the hide: it is still shown at 0.49 s and gone at 0.50 s, with
    // height, alpha and progressHeight all 0.
    web().reportProgress(1.0);
    tp.mainQueue().advance(0.49);
    EXPECT_EQ(bar->frame().size.height, 2.0);
    EXPECT_EQ(page->progressHeight(), 2.0);
    tp.mainQueue().advance(0.01);
    EXPECT_EQ(bar->frame(), (Rect{{0, 44}, {375, 0}}));
    EXPECT_EQ(bar->alpha(), 0.0);
    EXPECT_EQ(page->progressHeight(), 0.0);

    web().reportProgress(0.2);  // the next load shows it again at once
    EXPECT_EQ(bar->frame().size.height, 2.0);
    EXPECT_EQ(bar->alpha(), 1.0);
    EXPECT_EQ(page->progressHeight(), 2.0);
}

TEST_F(WeatherPage, AfterLoadRunsTheScriptsAndReportsTheForecast) {
    showPage();
    tp.mainQueue().runUntilIdle();
    // Only the subheader script gets a value; every other script gets an empty result.
    web().setScriptResponder([](const std::string& script) {
        if (script == WZWeatherWebViewController::kSubheaderScript) {
            return HeadlessWebView::ScriptResult{Value(" Været i <b>Oslo</b>\n"), {}};
        }
        return HeadlessWebView::ScriptResult{};
    });
    // Switched on here so the test can see finishing the navigation switch it off.
    application().setNetworkActivityIndicatorVisible(true);
    // Only scripts run after this count are compared, which leaves out those from the first load.
    const auto before = web().evaluatedScripts().size();
    web().finishNavigation();
    tp.mainQueue().runUntilIdle();
    // The clean-up, the place name for tracking, then for the favourite star.
    const auto& scripts = web().evaluatedScripts();
    EXPECT_EQ(std::vector<std::string>(scripts.begin() + static_cast<std::ptrdiff_t>(before),
                                       scripts.end()),
              (std::vector<std::string>{
                  "(function($){for(var i=0;i<$.length;++i){$[i].removeAttribute('target')}})"
                  "(document.querySelectorAll('a[target=_blank]'))",
                  "document.getElementById('subheader').innerHTML",
                  "document.getElementById('subheader').innerHTML"}));
    EXPECT_FALSE(application().isNetworkActivityIndicatorVisible());
    const auto events = eventsNamed(kWZTrackingManagerOpenWeatherForecastEvent);
    ASSERT_EQ(events.size(), 1u);
    // cityName is the subheader's innerHTML exactly as returned: spaces, markup and newline
    // included.
    EXPECT_EQ(events[0].properties,
              Value::dict({{"contentType", "web"}, {"cityName", " Været i <b>Oslo</b>\n"}}));
}

// Every script fails here, so no city name is found; the error's text only reaches the log.
TEST_F(WeatherPage, NoSubheaderNoForecastEventAndScriptErrorsAreOnlyLogged) {
    showPage();
    tp.mainQueue().runUntilIdle();
    web().setScriptResponder([](const std::string&) {
        return HeadlessWebView::ScriptResult{{}, Error{"WKErrorDomain", 4, "TypeError: null"}};
    });
    LogCapture log;
    web().finishNavigation();
    tp.mainQueue().runUntilIdle();
    EXPECT_TRUE(eventsNamed(kWZTrackingManagerOpenWeatherForecastEvent).empty());
    EXPECT_TRUE(log.contains("TypeError: null"));
}

TEST_F(WeatherPage, OnlyTimeoutAndOfflineFailuresShowTheNetworkAlert) {
    showLoadedPage();
    const struct {
        Error error;
        bool alert;
    } cases[] = {
        {{errordomain::kUrl, urlerror::kTimedOut, "timed out"}, true},
        {{errordomain::kUrl, urlerror::kNotConnectedToInternet, "offline"}, true},
        {{errordomain::kUrl, urlerror::kCancelled, "cancelled"}, false},
        {{"WebKitErrorDomain", 102, "Frame load interrupted"}, false},
        {{errordomain::kUrl, urlerror::kCannotFindHost, "no host"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.describe());
        const std::size_t before = alerts().shown().size();
        // Each case starts a pull-to-refresh, so the check below shows that every failure, with an
        // alert or without, ends the refresh.
        page->webView()->scrollView().pullToRefresh();
        web().failNavigation(c.error);
        tp.mainQueue().runUntilIdle();
        EXPECT_FALSE(page->webView()->scrollView().isRefreshing());
        // ASSERT stops the case here, so back() below is only read when an alert was added.
        ASSERT_EQ(alerts().shown().size(), before + (c.alert ? 1 : 0));
        if (!c.alert) continue;
        const auto& alert = *alerts().shown().back();
        EXPECT_EQ(alert.title(), "Error");
        EXPECT_EQ(alert.message(),
                  "please check your network connection or that you are not in airplane mode");
        EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Ok"}));
        EXPECT_EQ(alert.delegate().get(), static_cast<AlertDelegate*>(page.get()));
        EXPECT_TRUE(alerts().pressButton(0));
    }
    // A provisional failure while offline adds no alert: the count stays at 2, one each from the
    // timeout and offline cases.
    web().failProvisionalNavigation({errordomain::kUrl, urlerror::kNotConnectedToInternet, ""});
    EXPECT_EQ(alerts().shown().size(), 2u);
}

TEST_F(WeatherPage, ScriptAlertLetsThePageGoOnAtOnce) {
    showLoadedPage();
    // The call returns true while the alert is still visible, so the page goes on without waiting
    // for the button.
    EXPECT_TRUE(web().runJavaScriptAlert("Hei"));
    ASSERT_EQ(alerts().visible().size(), 1u);
    EXPECT_EQ(alerts().visible()[0]->title(), "Ulvo");
    EXPECT_EQ(alerts().visible()[0]->message(), "Hei");
    EXPECT_EQ(alerts().visible()[0]->buttons(), (std::vector<std::string>{"OK"}));
}

TEST_F(WeatherPage, OutsideLinksOpenThePopupBrowserOnlyWhileOnTop) {
    showLoadedPage();
    EXPECT_EQ(web().followLink("http://example.com/a"), NavigationActionPolicy::Cancel);
    const auto presented =
        std::dynamic_pointer_cast<NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->wasPresentedAnimated());
    const auto browser =
        std::dynamic_pointer_cast<WZPopupWebViewController>(presented->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->webURL(), "http://example.com/a");
    // The popup browser shares the page's web view context.
    EXPECT_EQ(browser->webView()->context(), page->webView()->context());
    presented->dismissViewController(false);

    // The exception page goes to the browser as well.
    EXPECT_EQ(web().followLink("http://ulvo.no/info"), NavigationActionPolicy::Cancel);
    ASSERT_TRUE(navigation->presentedViewController());
    navigation->presentedViewController()->dismissViewController(false);

    // With another controller pushed, the page is no longer on top: the link is still cancelled
    // but nothing is presented.
    navigation->pushViewController(std::make_shared<ViewController>(), false);
    EXPECT_EQ(web().followLink("http://example.com/b"), NavigationActionPolicy::Cancel);
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(WeatherPage, BrowserTargetsOfTheSiteLoadInside) {
    showLoadedPage();
    const std::size_t loads = web().requestedLoads().size();
    // A site address loads in the page's own web view, adding exactly one load and presenting
    // nothing.
    page->presentBrowserControllerWithURL("http://ulvo.no/");
    ASSERT_EQ(web().requestedLoads().size(), loads + 1);
    EXPECT_EQ(web().requestedLoads().back(), "http://ulvo.no/");
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(WeatherPage, AppStoreLinksGoToTheSystem) {
    showLoadedPage();
    // App Store links are cancelled in the web view and handed to the application to open.
    EXPECT_EQ(web().followLink("http://itunes.apple.com/no/app/ulvo/id1"),
              NavigationActionPolicy::Cancel);
    EXPECT_EQ(application().openedUrls(),
              (std::vector<std::string>{"http://itunes.apple.com/no/app/ulvo/id1"}));
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(WeatherPage, EveryDecisionOffersTheCurrentAdTags) {
    showLoadedPage();
    // Tags added after the page loaded still appear: the decision evaluates the current tag script
    // last.
    WZAdTagAdapter::addTagsFromGlimrAudience({"A", "B"}, tp.platform());
    web().followLink("http://ulvo.no/sted/Oslo");
    EXPECT_EQ(web().evaluatedScripts().back(), adTagsScript({"A", "B"}));
}

TEST_F(WeatherPage, PositionFixLoadsThePositionSearch) {
    showLoadedPage();
    // The position is written with six decimals and joined by ';', so 59.9 and 10.75 become
    // "59.900000;10.750000".
    page->locationUpdate(LocationFix{59.9, 10.75, 0, {}});
    EXPECT_EQ(page->latlng(), "59.900000;10.750000");
    EXPECT_EQ(page->webURL(), "http://ulvo.no/search/gps/?app=weatherapp&q=59.900000;10.750000");
    EXPECT_EQ(web().requestedLoads().back(), page->webURL());
    // A later refresh (the home entry chosen again) keeps the position page.
    page->refresh();
    EXPECT_EQ(web().requestedLoads().back(), page->webURL());

    LogCapture log;
    const std::size_t loads = web().requestedLoads().size();
    // A location error is only logged as domain, code and message; nothing new is loaded.
    page->locationError({"kCLErrorDomain", 1, "denied"});
    EXPECT_TRUE(log.contains("LocationError kCLErrorDomain 1: denied"));
    EXPECT_EQ(web().requestedLoads().size(), loads);
}

TEST_F(WeatherPage, RefreshForWeatherConstantsTakesTheMenuUrlEvenWhenMissing) {
    showLoadedPage();
    // The page's current URL is ignored: refreshForWeatherConstants loads the menu entry's www
    // address.
    page->setWebURL("http://ulvo.no/sted/Oslo");
    page->refreshForWeatherConstants();
    EXPECT_EQ(web().requestedLoads().back(), "http://www.ulvo.no?app=weatherapp");

    const std::size_t loads = web().requestedLoads().size();
    // A menu entry without an address empties webURL and requests no load.
    page->setWeatherConstantsDictionary(Value::dict({{"title", "Uten adresse"}}));
    page->refreshForWeatherConstants();
    EXPECT_EQ(page->webURL(), "");
    EXPECT_EQ(web().requestedLoads().size(), loads);
}

TEST_F(WeatherPage, PullToRefreshReloadsAfterOneSecondAndIsAddedOnce) {
    showLoadedPage();
    auto& scroll = page->webView()->scrollView();
    ASSERT_TRUE(scroll.hasPullToRefresh());
    EXPECT_EQ(scroll.pullToRefreshHeight(), 60);
    const auto indicator = page->pullToRefresh();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->frame(), (Rect{{0, 0}, {24, 24}}));
    EXPECT_EQ(indicator->superview(), scroll.pullToRefreshBackgroundView());
    // Appearing again reuses the same indicator instead of adding a second one.
    page->viewWillAppear(false);
    EXPECT_EQ(page->pullToRefresh(), indicator);

    const std::size_t loads = web().requestedLoads().size();
    scroll.pullToRefresh();
    EXPECT_TRUE(scroll.isRefreshing());
    // The reload waits one second: none at 0.99 s, then at 1.00 s it loads and the refresh ends.
    tp.mainQueue().advance(0.99);
    EXPECT_EQ(web().requestedLoads().size(), loads);
    tp.mainQueue().advance(0.01);
    EXPECT_FALSE(scroll.isRefreshing());
    ASSERT_GT(web().requestedLoads().size(), loads);
    // The first load after the pull is the page's own webURL.
    EXPECT_EQ(web().requestedLoads()[loads], page->webURL());
}

TEST_F(WeatherPage, MenuButtonTracksOnlyTheOpening) {
    showLoadedPage();
    page->navigationItem().leftBarButtonItem()->tap();
    EXPECT_TRUE(container->isMenuOpen());
    page->navigationItem().leftBarButtonItem()->tap();
    EXPECT_FALSE(container->isMenuOpen());
    const auto events = eventsNamed(kWZTrackingManagerButtonPressedEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].properties, Value::dict({{"name", "Menu Button - Open Menu"}}));

    const auto right = std::make_shared<ViewController>();
    container->setRightViewController(right);
    // showRightView toggles: the first call focuses the right controller, the second returns focus
    // to navigation, and neither is tracked.
    page->showRightView();
    EXPECT_EQ(container->focusedController(), right);
    page->showRightView();
    EXPECT_EQ(container->focusedController(), navigation);
    EXPECT_EQ(eventsNamed(kWZTrackingManagerButtonPressedEvent).size(), 1u);
}

TEST_F(WeatherPage, TeardownLeavesTheWebViewWithoutDelegatesAndSurvivesAFailedRemoval) {
    showLoadedPage();
    const auto webView = page->webView();
    // The page's progress observer is the web view's first: take it away so
    // that the page's own removal fails.
    webView->removeProgressObserver(1);
    tp.mainQueue().advance(1);  // the bar's hide holds the page until it ran
    LogCapture log;
    // Releasing the fixture's container, navigation and page references lets the page be
    // destroyed; the delegate checks below depend on that.
    container.reset();
    navigation.reset();
    page.reset();
    EXPECT_FALSE(webView->delegate());
    EXPECT_FALSE(webView->scrollView().delegate());
    // The failed observer removal is logged by exception name and reason instead of leaving the
    // teardown.
    EXPECT_TRUE(log.contains("exception.name = ObserverNotRegisteredException"));
    EXPECT_TRUE(log.contains("exception.reason = Cannot remove an observer"));
    // Work the page left on the queue finds it gone.
    static_cast<HeadlessWebView&>(*webView).reportProgress(1.0);
    tp.mainQueue().advance(1);
}

}  // namespace
}  // namespace ulvo::test
