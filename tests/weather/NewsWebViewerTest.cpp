/*
 * Tests NewsWebViewer pushed over a plain root controller. Its back and forward buttons follow the
 * web view's history. App-store links that name an app are cancelled and handed to the
 * application. A pull reloads the current page after one second. Each appearance loads the web URL
 * again, and the only right bar item is a transparent toolbar. The last test uses the fixture's
 * weather page and checks that a followed link opens a modal popup that its "Lukk" button
 * dismisses.
 */
#include "weather/NewsWebViewer.h"

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "tracking/WebViewGlimr.h"
#include "weather/WZPopupWebViewController.h"

namespace ulvo::test {
namespace {

class Browser : public PageFixture {
  protected:
    // Makes store.example the app-store host, so links to it are the ones the store-link test
    // checks.
    Browser() : PageFixture(Value::dict({{"WZAppStoreHost", "store.example"}})) {}

    // A browser pushed over a plain page, as the news list does.
    void pushBrowser(const std::string& url) {
        // A root under the browser gives the stack somewhere to go back to when another controller
        // is pushed and popped over it.
        auto root = std::make_shared<ViewController>();
        navigation = NavigationController::create(root);
        container = SideMenuContainer::create(navigation, nullptr);
        browser = std::make_shared<NewsWebViewer>(NewsWebViewer::kNibName, tp.platform());
        browser->setWebURL(url);
        navigation->pushViewController(browser, true);
        // Runs the push and the first load request before the tests inspect requestedLoads.
        tp.mainQueue().runUntilIdle();
    }
    // Relies on the test platform creating headless web views, as every test here does.
    HeadlessWebView& browserWeb() { return static_cast<HeadlessWebView&>(*browser->webView()); }

    std::shared_ptr<NewsWebViewer> browser;
};

TEST_F(Browser, HistoryButtonsFollowTheWebView) {
    pushBrowser("http://example.com/a");
    EXPECT_EQ(browserWeb().requestedLoads(), (std::vector<std::string>{"http://example.com/a"}));
    // The browser's web view uses the one process pool that sharedProcessPool hands out for this
    // platform.
    EXPECT_EQ(browser->webView()->context(), sharedProcessPool(tp.platform()));
    browserWeb().finishNavigation();
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Following a link returns its policy, and the back button turns on as soon as the navigation
    // starts.
    EXPECT_EQ(browserWeb().followLink("http://example.com/b"), NavigationActionPolicy::Allow);
    EXPECT_TRUE(browser->backButton()->isEnabled());  // already when the navigation starts
    browserWeb().finishNavigation();
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Tapping back only queues the navigation. The queue run and finishNavigation complete it
    // before the URL and buttons are checked.
    browser->backButton()->tap();
    tp.mainQueue().runUntilIdle();
    browserWeb().finishNavigation();
    EXPECT_EQ(browser->webView()->url(), "http://example.com/a");
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    browser->forwardButton()->tap();
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(browser->webView()->url(), "http://example.com/b");
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());
}

TEST_F(Browser, OnlyAppStoreLinksNamingAnAppLeave) {
    pushBrowser("http://example.com/a");
    // A store-host link naming an app is cancelled and opened by the application. A store-host
    // genre link and other hosts stay in the view, so only one URL is ever opened.
    EXPECT_EQ(browserWeb().followLink("http://store.example/no/app/id1"),
              NavigationActionPolicy::Cancel);
    EXPECT_EQ(application().openedUrls(),
              (std::vector<std::string>{"http://store.example/no/app/id1"}));
    EXPECT_EQ(browserWeb().followLink("http://store.example/genre/6001"),
              NavigationActionPolicy::Allow);
    EXPECT_EQ(browserWeb().followLink("http://ulvo.no/info"), NavigationActionPolicy::Allow);
    EXPECT_EQ(application().openedUrls().size(), 1u);
}

TEST_F(Browser, PullingReloadsTheCurrentPageAfterOneSecond) {
    pushBrowser("http://example.com/a");
    browserWeb().followLink("http://example.com/b");
    auto& scroll = browser->webView()->scrollView();
    scroll.pullToRefresh();
    // Nothing reloads at 0.99 s. The reload fires at exactly one second, ends the refreshing
    // state, and reloads page b rather than requesting a new load.
    tp.mainQueue().advance(0.99);
    EXPECT_EQ(browserWeb().reloadCount(), 0);
    tp.mainQueue().advance(0.01);
    EXPECT_EQ(browserWeb().reloadCount(), 1);
    EXPECT_FALSE(scroll.isRefreshing());
    EXPECT_EQ(browser->webView()->url(), "http://example.com/b");
    EXPECT_EQ(browserWeb().requestedLoads().size(), 1u);
}

TEST_F(Browser, EachAppearanceLoadsWebUrlAgain) {
    pushBrowser("http://example.com/a");
    // Pushing a controller over the browser and popping it makes the browser appear again, which
    // requests the same URL a second time.
    navigation->pushViewController(std::make_shared<ViewController>(), true);
    navigation->popViewController(true);
    EXPECT_EQ(browserWeb().requestedLoads(),
              (std::vector<std::string>{"http://example.com/a", "http://example.com/a"}));
}

TEST_F(Browser, ToolbarIsTheClearRightItem) {
    pushBrowser("http://example.com/a");
    const auto& right = browser->navigationItem().rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0]->view(), browser->webToolbar());
    // The toolbar draws no background and is clear, so the navigation bar shows through it.
    EXPECT_FALSE(browser->webToolbar()->drawsBackground());
    EXPECT_FALSE(browser->webToolbar()->isOpaque());
    EXPECT_TRUE(browser->webToolbar()->isTranslucent());
    EXPECT_EQ(browser->webToolbar()->backgroundColor(), Color::clear());
    EXPECT_EQ(browser->webToolbar()->items().size(), 2u);
}

TEST_F(Browser, PopupClosesWithLukk) {
    // A link followed on the weather page opens in a presented navigation controller with a black
    // bar. Its popup loads the link and carries a white "Lukk" button that dismisses the
    // presentation.
    showLoadedPage();
    web().followLink("http://example.com/a");
    const auto presented =
        std::dynamic_pointer_cast<NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    const auto popup =
        std::dynamic_pointer_cast<WZPopupWebViewController>(presented->topViewController());
    ASSERT_TRUE(popup);
    EXPECT_EQ(presented->navigationBar().backgroundColor(), Color::black());
    EXPECT_EQ(static_cast<HeadlessWebView&>(*popup->webView()).requestedLoads(),
              (std::vector<std::string>{"http://example.com/a"}));
    const auto close = popup->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->title(), "Lukk");
    EXPECT_EQ(close->tintColor(), Color::white());
    close->tap();
    EXPECT_FALSE(navigation->presentedViewController());
}

}  // namespace
}  // namespace ulvo::test
