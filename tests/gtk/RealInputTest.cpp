// The whole application in a real window, used with a real pointer and
// keyboard: xdotool moves the X pointer, clicks and types, and the window
// gets those events from the X server as it would from a person. Against
// the demo site and the configuration server (`ulvoctl serve`). Every test
// wants no GTK/GLib warning or critical message, and leaves screenshots of
// what it saw under build/screenshots/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DemoServers.h"
#include "DesktopFixture.h"
#include "PointerLock.h"
#include "app/WZAppDelegate.h"
#include "news/ArticlesListeTableViewController.h"
#include "news/NewsFeedTableCell.h"
#include "platform/gtk/DesktopLocationManager.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/LogWatch.h"
#include "platform/gtk/SettingsPage.h"
#include "platform/gtk/WidgetQuery.h"
#include "weather/NewsWebViewer.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Runs xdotool with `arguments`; true when it succeeded.
bool xdotool(const std::vector<std::string>& arguments) {
    ChildProcess process(kXdotool, arguments, ChildProcess::Read::StdoutAndStderr);
    const int status = process.wait(10s);
    if (status != 0) ADD_FAILURE() << "xdotool failed: " << process.output();
    return status == 0;
}

class RealInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktopDisplayAvailable() || !std::filesystem::exists(kXdotool)) {
            GTEST_SKIP() << "no X display or no xdotool: run under xvfb-run -a dbus-run-session";
        }
        ASSERT_EQ(pointer.problem(), "");
        ASSERT_TRUE(servers.running());
        DesktopOptions options;
        options.home = home.path() / "home";
        options.infoPlist = servers.writeInfoPlist(home.path());
        session = std::make_unique<DesktopSession>(options, nullptr);
        ASSERT_TRUE(session->launch([this](Platform& platform) {
            app = WZAppDelegate::create(platform);
            return app;
        }));
        ASSERT_TRUE(waitFor([this] { return session->pagesLoaded() > 0; })) << "no home page";
        ASSERT_TRUE(waitFor([this] { return control("Meny") != nullptr; }));
        ASSERT_TRUE(resize(420, 760));
        settle();
    }

    void TearDown() override {
        if (!session) return;
        app.reset();
        session.reset();
        EXPECT_EQ(logs.problems(), std::vector<std::string>{});
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        return GlibMainQueue::iterateUntil(done, seconds);
    }
    // Lets the window draw what changed.
    void settle() {
        waitFor([] { return false; }, 0.4);
    }
    GtkWidget* screen() const { return session->window()->renderer().root(); }
    // The whole window, its header bar included.
    GtkWidget* window() const {
        // A GtkWindow is a GtkWidget (C inheritance).
        return reinterpret_cast<GtkWidget*>(session->window()->gtkWindow());
    }
    // The drawn control showing `name` (a label, its tooltip).
    GtkWidget* control(const std::string& name) const { return widgetShowing(window(), name); }

    // The pointer clicks the middle of `widget`. Windows of tests running
    // beside this one may overlap: the window is raised first.
    bool click(GtkWidget* widget) { return clickAt(clickPointOf(widget)); }
    bool click(const std::string& name) {
        GtkWidget* widget = control(name);
        EXPECT_NE(widget, nullptr) << "nothing on screen shows " << name;
        return widget && click(widget);
    }
    bool clickAt(const std::optional<WindowPoint>& point) {
        if (!point) return false;
        const std::string window = std::to_string(point->window);
        return xdotool({"windowraise", window, "mousemove", "--window", window,
                        std::to_string(point->x), std::to_string(point->y), "click", "1"});
    }
    // Keys pressed with the pointer over the window (no window manager: the
    // window under the pointer has the keyboard).
    bool key(const std::string& keys) {
        const auto point = clickPointOf(screen());
        if (!point) return false;
        const std::string window = std::to_string(point->window);
        return xdotool({"windowraise", window, "mousemove", "--window", window,
                        std::to_string(point->x), std::to_string(point->y), "windowfocus", window,
                        "key", "--clearmodifiers", keys});
    }
    // Resizes the window, placed where the windows of other tests (at the
    // screen's left) do not reach when it fits.
    bool resize(int width, int height) {
        const auto point = clickPointOf(screen());
        if (!point) return false;
        const std::string window = std::to_string(point->window);
        const int left = std::max(0, 1280 - width - 8);
        return xdotool({"windowmove", window, std::to_string(left), "0", "windowsize", window,
                        std::to_string(width), std::to_string(height)});
    }
    void screenshot(const std::string& name) {
        settle();
        const auto path = screenshotFolder() / ("real-input-" + name + ".png");
        ASSERT_TRUE(session->saveWindowScreenshot(path));
        std::printf("screenshot: %s\n", path.c_str());
    }

    // The news list's rows as drawn, after checking that each shows its date
    // whole (not cut, inside the row), its thumbnail at the image's frame
    // size, and is as tall as the list laid it out.
    std::vector<int> newsRowHeights(const std::shared_ptr<ArticlesListeTableViewController>& list) {
        std::vector<int> heights;
        const auto table = list->tableView();
        for (const auto& indexPath : table->indexPathsForVisibleRows()) {
            const auto cell = std::dynamic_pointer_cast<NewsFeedTableCell>(
                table->cellForRowAtIndexPath(indexPath));
            if (!cell) continue;
            const std::string date = cell->dateLabel().text();
            const auto placement = labelPlacement(window(), date, "ulvo-cell");
            EXPECT_TRUE(placement) << "no row shows " << date;
            if (!placement) continue;
            EXPECT_FALSE(placement->ellipsized) << date;
            EXPECT_TRUE(placement->insideBox) << date;
            EXPECT_NEAR(placement->boxHeight, table->heightOfRow(indexPath), 1) << date;
            // The thumbnail keeps the row's image frame, placeholder or not.
            const Size frame = cell->imageView()->frame().size;
            EXPECT_EQ(sizesOfClass(placement->box, "ulvo-thumbnail"),
                      (std::vector<std::pair<int, int>>{
                          {static_cast<int>(frame.width), static_cast<int>(frame.height)}}))
                << date;
            heights.push_back(placement->boxHeight);
        }
        return heights;
    }
    bool thumbnailsLoaded(const std::shared_ptr<ArticlesListeTableViewController>& list) const {
        const auto table = list->tableView();
        for (const auto& indexPath : table->indexPathsForVisibleRows()) {
            const auto cell = table->cellForRowAtIndexPath(indexPath);
            if (cell && !cell->imageView()->imageBytes()) return false;
        }
        return true;
    }

    // Runs a script in the page and waits for its result.
    Value evaluate(WebView& webView, const std::string& script) {
        bool done = false;
        Value answer;
        webView.evaluateJavaScript(script,
                                   [&](const Value& result, const std::optional<Error>& error) {
                                       answer = error ? Value() : result;
                                       done = true;
                                   });
        EXPECT_TRUE(waitFor([&] { return done; }, 10)) << script;
        return answer;
    }

    bool menuOpen() const { return app->revealController()->isMenuOpen(); }
    std::shared_ptr<ViewController> top() const {
        return app->wzNavController()->topViewController();
    }

    PointerLock pointer;
    LogWatch logs;
    DemoServers servers;
    TemporaryDirectory home;
    std::unique_ptr<DesktopSession> session;
    std::shared_ptr<WZAppDelegate> app;
};

TEST_F(RealInputTest, MenuNewsAndArticleWithPointerAndKeys) {
    // Every bar control has a Norwegian name for screen readers and a tooltip.
    for (const char* name : {"Meny", "Del", "Legg til i favoritter", "Hovedmeny"}) {
        GtkWidget* widget = control(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(hasAccessibleLabel(widget, name)) << name;
        EXPECT_EQ(tooltipOf(widget), name);
    }
    screenshot("home");

    // The menu button opens the menu and, still in reach, closes it.
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(); }));
    screenshot("menu-open");
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return !menuOpen(); }));
    // A click beside the open menu closes it (it used to crash the app).
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(); }));
    settle();
    ASSERT_TRUE(clickAt(clickPointOf(screen(), 0.95, 0.8)));
    ASSERT_TRUE(waitFor([&] { return !menuOpen(); }));
    // Escape closes it too.
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(); }));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(waitFor([&] { return !menuOpen(); }));

    // A menu row: the news list, its rows whole and stable.
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(); }));
    settle();
    ASSERT_TRUE(click("Værnyheter"));
    ASSERT_TRUE(waitFor([&] {
        return std::dynamic_pointer_cast<ArticlesListeTableViewController>(top()) &&
               control("Nordlys over Tromsø i kveld") != nullptr;
    }));
    EXPECT_FALSE(menuOpen());
    // Rows keep their height when the thumbnails replace the placeholders.
    const auto shownList = std::dynamic_pointer_cast<ArticlesListeTableViewController>(top());
    settle();
    const std::vector<int> heightsWhileLoading = newsRowHeights(shownList);
    ASSERT_FALSE(heightsWhileLoading.empty());
    ASSERT_TRUE(waitFor([&] { return thumbnailsLoaded(shownList); }));
    screenshot("news");
    EXPECT_EQ(newsRowHeights(shownList), heightsWhileLoading);
    ASSERT_TRUE(key("F5"));
    ASSERT_TRUE(key("ctrl+r"));
    ASSERT_TRUE(waitFor([&] { return control("Nordlys over Tromsø i kveld") != nullptr; }));

    // A row opens the article; the bar's back button returns to the list.
    const auto list = std::dynamic_pointer_cast<ArticlesListeTableViewController>(top());
    ASSERT_TRUE(waitFor([&] {
        return !list->tableView()->refreshControl() ||
               !list->tableView()->refreshControl()->isRefreshing();
    }));
    screenshot("news-refreshed");
    ASSERT_TRUE(click("Nordlys over Tromsø i kveld"));
    ASSERT_TRUE(
        waitFor([&] { return std::dynamic_pointer_cast<NewsWebViewer>(top()) != nullptr; }));
    const auto article = std::dynamic_pointer_cast<NewsWebViewer>(top());
    // The feed names its article on the port that served it.
    const std::string address = "http://" + servers.site() + "/info";
    ASSERT_TRUE(waitFor([&] { return article->webView()->url() == address; }))
        << article->webView()->url();
    screenshot("article");
    ASSERT_TRUE(key("alt+Left"));  // nothing before it: stays
    settle();
    EXPECT_EQ(article->webView()->url(), address);
    ASSERT_TRUE(click("Tilbake"));
    ASSERT_TRUE(waitFor([&] {
        return std::dynamic_pointer_cast<ArticlesListeTableViewController>(top()) != nullptr;
    }));

    // Narrow and wide: the list keeps its rows and the window its controls.
    for (const auto& [width, height] : {std::pair{320, 568}, std::pair{1024, 768}}) {
        ASSERT_TRUE(resize(width, height));
        // The X window's size, less the window frame GTK draws itself.
        ASSERT_TRUE(waitFor(
            [&, width = width] {
                const int shown = widgetSize(screen()).first;
                return shown <= width && shown >= width - 20;
            },
            10))
            << widgetSize(screen()).first << " x " << widgetSize(screen()).second;
        screenshot("news-" + std::to_string(width));
        EXPECT_FALSE(newsRowHeights(shownList).empty()) << width;
        EXPECT_NE(control("Meny"), nullptr);
    }

    // Ctrl+Q quits through will-terminate; the window is gone first.
    ASSERT_TRUE(key("ctrl+q"));
    ASSERT_TRUE(waitFor([&] { return session->hasTerminated(); }));
}

TEST_F(RealInputTest, StarShareFavouritesAndSettingsWithThePointer) {
    // Every control named by its Norwegian name for screen readers and in
    // its tooltip, never an image file's name.
    const auto namedControls = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // The bar follows a load on a later turn of the main loop.
            ASSERT_TRUE(waitFor([&] { return control(name) != nullptr; })) << name;
            GtkWidget* widget = control(name);
            EXPECT_TRUE(hasAccessibleLabel(widget, name)) << name;
            EXPECT_EQ(tooltipOf(widget), name);
        }
    };
    // No position yet: the pin says why and where to give one.
    const std::string pinUnavailable =
        "Min posisjon: ingen posisjon ennå. Velg et sted under Hovedmeny \u2192 Innstillinger.";
    ASSERT_TRUE(waitFor([&] { return control(pinUnavailable) != nullptr; }));

    // The in-app browser's keys: Alt+Left and Alt+Right walk its history,
    // Ctrl+W closes it. A script clicks the page's link (the page's top lies
    // under the toolbar, out of the pointer's reach) and takes the browser
    // on to a second page, for a history.
    const auto weather = app->weatherViewController();
    evaluate(*weather->webView(), "document.getElementById('info').click(); true");
    const auto presented = [&] { return app->wzNavController()->presentedViewController(); };
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; })) << weather->webView()->url();
    const auto stack = std::dynamic_pointer_cast<NavigationController>(presented());
    const auto browser =
        std::dynamic_pointer_cast<NewsWebViewer>(stack ? stack->topViewController() : presented());
    ASSERT_NE(browser, nullptr);
    const std::string info = "http://" + servers.site() + "/info";
    const std::string bergen = "http://" + servers.site() + "/sted/bergen.html";
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url().rfind(info, 0) == 0; }))
        << browser->webView()->url();
    // The page itself, once shown, goes on to the second page.
    ASSERT_TRUE(waitFor([&] {
        const Value path = evaluate(*browser->webView(), "location.pathname");
        return path.stringOr("").rfind("/info", 0) == 0;
    }));
    evaluate(*browser->webView(), "location.href = '/sted/bergen.html'; true");
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url() == bergen; }));
    ASSERT_TRUE(waitFor([&] { return browser->webView()->canGoBack(); }));
    ASSERT_TRUE(key("alt+Left"));
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url().rfind(info, 0) == 0; }))
        << browser->webView()->url();
    ASSERT_TRUE(waitFor([&] { return browser->webView()->canGoForward(); }));
    ASSERT_TRUE(key("alt+Right"));
    ASSERT_TRUE(waitFor([&] { return browser->webView()->url() == bergen; }))
        << browser->webView()->url();
    namedControls({"Tilbake", "Frem", "Lukk"});
    screenshot("browser");
    ASSERT_TRUE(key("ctrl+w"));
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr && control("Lukk") == nullptr; }));
    settle();

    // The star adds the page to the favourites.
    ASSERT_TRUE(waitFor([&] { return control("Legg til i favoritter") != nullptr; }));
    ASSERT_TRUE(click("Legg til i favoritter"));
    ASSERT_TRUE(waitFor([&] { return control("Fjern fra favoritter") != nullptr; }));

    // Share: copying the link completes and says so.
    const auto pressAlertButton = [&] {
        EXPECT_TRUE(waitFor([&] { return !session->alerts().visible().empty(); }));
        if (session->alerts().visible().empty()) return;
        settle();
        const auto alert = session->alerts().visible().back();
        EXPECT_TRUE(click(alert->buttons().front()));
        EXPECT_TRUE(waitFor([&] { return session->alerts().visible().empty(); }));
    };
    ASSERT_TRUE(click("Del"));
    ASSERT_TRUE(waitFor([&] { return control("Kopier lenke") != nullptr; }));
    screenshot("share-sheet");
    ASSERT_TRUE(click("Kopier lenke"));
    pressAlertButton();

    // A mail program that fails (xdg-email's "no method available"): the
    // share says so in an alert, and no success.
    const TemporaryDirectory bin;
    const auto failing = bin.path() / "xdg-email";
    std::ofstream(failing) << "#!/bin/sh\necho 'xdg-email: no method available' >&2\nexit 3\n";
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ASSERT_TRUE(waitFor([&] { return control("Kopier lenke") == nullptr; }));
    settle();
    ASSERT_TRUE(click("Del"));
    ASSERT_TRUE(waitFor([&] { return control("E-post") != nullptr; }));
    settle();
    ASSERT_TRUE(click("E-post"));
    ASSERT_TRUE(waitFor([&] { return !session->alerts().visible().empty(); }));
    const auto mailAlert = session->alerts().visible().back();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(mailAlert->title(), "Deling mislyktes");
    screenshot("share-mail-failed");
    pressAlertButton();

    // The primary menu's favourites list: the row is there, and goes.
    ASSERT_TRUE(click("Hovedmeny"));
    ASSERT_TRUE(waitFor([&] { return control("Mine favoritter") != nullptr; }));
    settle();
    ASSERT_TRUE(click("Mine favoritter"));
    const auto list = WZFavoriteViewController::sharedWZFavoriteManager(session->platform());
    ASSERT_TRUE(waitFor([&] { return top() == list && control("Oslo") != nullptr; }));
    screenshot("favourites");
    settle();
    ASSERT_TRUE(click("Rediger"));
    ASSERT_TRUE(waitFor([&] { return control("Slett") != nullptr; }));
    settle();
    ASSERT_TRUE(click("Slett"));
    ASSERT_TRUE(waitFor([&] { return list->favorites().empty(); }));
    ASSERT_TRUE(click("Meny"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(); }));
    settle();
    ASSERT_TRUE(click("Værvarsel"));
    ASSERT_TRUE(waitFor([&] { return !menuOpen() && top() == app->weatherViewController(); }));

    // Settings from the primary menu: a town picked and saved; closing the
    // page brings the app back, and the pin can be used.
    ASSERT_TRUE(click("Hovedmeny"));
    ASSERT_TRUE(waitFor([&] { return control("Innstillinger") != nullptr; }));
    settle();
    ASSERT_TRUE(click("Innstillinger"));
    ASSERT_TRUE(waitFor([] { return openSettingsPage() != nullptr; }));
    auto* page = reinterpret_cast<GtkWidget*>(openSettingsPage());
    ASSERT_TRUE(waitFor([&] { return widgetShowing(page, "Lagre") != nullptr; }));
    ASSERT_TRUE(selectDropDownItem(page, "place", "Bergen"));
    settle();
    ASSERT_TRUE(click(widgetShowing(page, "Lagre")));
    ASSERT_TRUE(
        waitFor([&] { return settingsPosition(session->platform().defaults()).has_value(); }));
    ASSERT_TRUE(click(widgetShowing(page, "Lukk")));
    ASSERT_TRUE(waitFor([] { return openSettingsPage() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return control("Min posisjon") != nullptr; }));
    namedControls({"Min posisjon", "Meny", "Del", "Hovedmeny"});
}

// The favourites list in edit mode: rows move and go with the pointer (a
// row's buttons) and with the keyboard alone (Tab to a row's buttons, then
// Alt+Down and Delete); the file keeps the order shown.
TEST_F(RealInputTest, FavouritesMoveAndGoWithThePointerAndTheKeyboard) {
    const auto list = WZFavoriteViewController::sharedWZFavoriteManager(session->platform());
    for (const std::string town : {"Bergen", "Oslo", "Tromsø"}) {
        list->addFavorite(
            Value::dict({{"title", town}, {"url", "http://" + servers.site() + "/sted/" + town}}));
    }
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (const auto& record : list->favorites())
            shown.push_back(record["title"].stringOr(""));
        return shown;
    };
    using Titles = std::vector<std::string>;
    ASSERT_TRUE(click("Hovedmeny"));
    ASSERT_TRUE(waitFor([&] { return control("Mine favoritter") != nullptr; }));
    settle();
    ASSERT_TRUE(click("Mine favoritter"));
    ASSERT_TRUE(waitFor([&] { return top() == list && control("Tromsø") != nullptr; }));
    settle();
    ASSERT_TRUE(click("Rediger"));
    ASSERT_TRUE(waitFor([&] { return control("Slett") != nullptr; }));
    settle();
    screenshot("favourites-editing");
    ASSERT_NE(control("Flytt ned"), nullptr);

    // The keyboard: Tab reaches the first row's buttons (after the bars').
    const auto tabToARow = [&] {
        for (int i = 0; i < 40; ++i) {
            GtkWidget* focus = focusedWidget(screen());
            const std::string name = focus ? tooltipOf(focus) : "";
            if (name == "Flytt opp" || name == "Flytt ned" || name == "Slett") return true;
            if (!key("Tab")) return false;
            settle();
        }
        return false;
    };
    // (The newest favourite comes first.)
    const Titles added = titles();
    ASSERT_EQ(added.size(), 3u);
    ASSERT_TRUE(tabToARow());
    ASSERT_TRUE(key("alt+Down"));
    ASSERT_TRUE(waitFor([&] {
        return titles() == Titles{added[1], added[0], added[2]};
    })) << testing::PrintToString(titles());
    ASSERT_TRUE(tabToARow());
    ASSERT_TRUE(key("Delete"));
    ASSERT_TRUE(waitFor([&] { return titles().size() == 2; }));

    // The pointer: the first row down.
    const Titles before = titles();
    ASSERT_TRUE(click("Flytt ned"));
    ASSERT_TRUE(waitFor([&] {
        return titles() == Titles{before[1], before[0]};
    })) << testing::PrintToString(titles());
    screenshot("favourites-reordered");
    // What the list shows is what the file holds.
    ASSERT_TRUE(list->flush());
    const auto stored = plist::decode(
        files::read(session->platform().home().documents() / "favorites.plist").value());
    ASSERT_TRUE(stored.hasValue());
    EXPECT_EQ((*stored.value().asArray())[0]["title"], Value(titles()[0]));
}

// The home page's web view fills the page between the header bar and the
// toolbar, narrow, phone-sized and wide.
TEST_F(RealInputTest, TheHomePageFillsThePageAtEachSize) {
    const auto webView =
        std::dynamic_pointer_cast<GtkWebView>(app->weatherViewController()->webView());
    ASSERT_NE(webView, nullptr);
    for (const auto& [width, height] :
         {std::pair{320, 568}, std::pair{420, 760}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ASSERT_TRUE(resize(width, height));
        ASSERT_TRUE(waitFor(
            [&, width = width] {
                const int shown = widgetSize(screen()).first;
                return shown <= width && shown >= width - 20;
            },
            10));
        settle();
        const auto [pageWidth, pageHeight] = widgetSize(screen());
        const auto [viewWidth, viewHeight] = widgetSize(webView->widget());
        EXPECT_EQ(viewWidth, pageWidth);
        // Only the toolbar (44 high) below it.
        EXPECT_NEAR(viewHeight, pageHeight - 44, 2) << "page " << pageHeight;
        screenshot("home-" + std::to_string(width));
    }
}

}  // namespace

}  // namespace ulvo::test
