// A desktop session on the real display (Xvfb in CI) with the weather page
// in its navigation stack inside the side-menu container, over a site served
// from 127.0.0.1, every tracking event recorded. Tests skip without a display.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/DictionaryHelpers.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/gtk/DesktopSession.h"
#include "platform/gtk/DesktopShell.h"
#include "platform/gtk/GlibMainQueue.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/TableView.h"
#include "support/SourceTree.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "tracking/WZTrackingManager.h"
#include "weather/PageFixture.h"
#include "weather/WZSharedManager.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo::test {

// Whether `adapter` recorded an event named `name`.
inline bool hasEvent(const RecordingAdapter& adapter, const std::string& name) {
    // Matches on the name alone. Any number of events with that name count as one hit.
    return std::any_of(adapter.events.begin(), adapter.events.end(),
                       [&](const TrackedEvent& event) { return event.name == name; });
}

// A menu as the application's looks: three rows with icons, white bold text
// on dark grey, row backgrounds; a selection brings the front page back.
class TestMenu : public ViewController, public TableViewDataSource, public TableViewDelegate {
  public:
    void viewDidLoad() override {
        // Cells come from the "Cell" identifier registered here, which cellForRowAtIndexPath
        // dequeues by the same name.
        table_->registerNib({"Cell", [] { return std::make_shared<TableViewCell>(); }}, "Cell");
        // The menu is the table's data source and its delegate through shared_from_this, so
        // viewDidLoad may run only once the menu is owned by a shared_ptr, as make_shared in
        // WeatherTestApp makes it.
        table_->setDataSource(std::static_pointer_cast<TestMenu>(shared_from_this()));
        table_->setDelegate(std::static_pointer_cast<TestMenu>(shared_from_this()));
        table_->setBackgroundColor(Color::darkGray());
        table_->setSeparatorStyle(TableView::SeparatorStyle::None);
        table_->setRowHeight(44);
        // A 22-point inset at the top only, so the first row starts below the top edge.
        table_->setContentInset({22, 0, 0, 0});
        table_->reloadData();
    }
    std::shared_ptr<TableView> tableView() const override { return table_; }
    // The count must stay equal to the length of kTitles and kIcons, which cellForRowAtIndexPath
    // indexes by row.
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& indexPath) override {
        static const char* const kTitles[] = {"Værvarsel", "Favoritter", "Værnyheter"};
        static const char* const kIcons[] = {"home", "fav", "news"};
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        cell->textLabel().setText(kTitles[indexPath.row]);
        cell->textLabel().setFont(Font::named("Helvetica-Bold", 22));
        cell->textLabel().setTextColor(Color::white());
        cell->textLabel().setHighlightedTextColor(Color::white());
        cell->imageView()->setImageName(kIcons[indexPath.row]);
        cell->setBackgroundImage(TableViewCell::BackgroundImage{
            indexPath.row % 2 ? "menuCellBackground1_44.png" : "menuCellBackground2_44.png", 0, 5});
        // A light grey of 218/255, about 0.855.
        cell->setSelectedBackgroundColor(Color::gray(218 / 255.0));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        // Each selection is recorded before the handler runs, so a test can check selections even
        // when onSelect is unset.
        selected.push_back(indexPath.row);
        if (onSelect) onSelect(indexPath.row);
    }
    std::vector<int> selected;
    std::function<void(int)> onSelect;

  private:
    std::shared_ptr<TableView> table_ = std::make_shared<TableView>(Rect{{0, 0}, {280, 667}});
};

// The application of the tests: a window with the side-menu container, the
// weather page for the first menu entry in front and a plain menu page.
class WeatherTestApp : public ApplicationDelegate {
  public:
    explicit WeatherTestApp(Platform& platform) : platform_(platform) {}

    bool didFinishLaunching() override {
        window = platform_.windows().makeWindow(platform_.windows().mainScreenBounds());
        // The page gets the first entry of the shared manager's constants before it is wrapped in
        // the navigation stack.
        page = std::make_shared<WZWeatherWebViewController>(WZWeatherWebViewController::kPhoneNib,
                                                            platform_);
        page->setWeatherConstantsDictionary(
            WZSharedManager::sharedManager(platform_)->constArray()[0]);
        navigation = NavigationController::create(page);
        menu = std::make_shared<TestMenu>();
        // The handler reads `container` only when a row is chosen, so it may be set before the
        // container exists. A selection shows the navigation stack, with the weather page, again.
        menu->onSelect = [this](int) { container->showViewController(navigation); };
        container = SideMenuContainer::create(navigation, menu);
        window->setRootViewController(container);
        window->makeKeyAndVisible();
        return true;
    }
    // Each lifecycle callback appends its tag, so a test can check the order of transitions.
    void applicationWillResignActive() override { lifecycle.push_back("resign"); }
    void applicationDidEnterBackground() override { lifecycle.push_back("background"); }
    void applicationWillEnterForeground() override { lifecycle.push_back("foreground"); }
    void applicationDidBecomeActive() override { lifecycle.push_back("active"); }
    void applicationWillTerminate() override {
        lifecycle.push_back("terminate");
        // The hook runs after "terminate" is recorded, so it already sees that entry.
        if (onTerminate) onTerminate();
    }
    // Accepts every user activity without acting on it.
    bool continueUserActivity(const UserActivity&) override { return true; }

    std::shared_ptr<Window> window;
    std::shared_ptr<WZWeatherWebViewController> page;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TestMenu> menu;
    std::shared_ptr<SideMenuContainer> container;
    std::vector<std::string> lifecycle;
    std::function<void()> onTerminate;

  private:
    // Held by reference, so the platform must outlive the app. TearDown resets the app before the
    // session for this reason.
    Platform& platform_;
};

// Writes an Info.plist: the repository's, with `overrides` merged over it.
inline std::filesystem::path writeInfoPlist(const std::filesystem::path& folder,
                                            const Value& overrides) {
    auto info = BundleInfo::load(BundleInfo::locate());
    // Deep merge: an override changes only the keys it names, and nested dictionaries keep their
    // other entries.
    const Value merged = dictionaryByMerging(info.value().dictionary(), overrides);
    const auto path = folder / "Info.plist";
    // A failed write is reported as a test failure, but the path is still returned and the test
    // goes on.
    if (const Status written = files::writeAtomically(path, plist::encode(merged).value());
        !written.ok()) {
        ADD_FAILURE() << written.error().describe();
    }
    return path;
}

// Where screenshots for a person to look at go.
inline std::filesystem::path screenshotFolder() {
    return buildDirectory() / "screenshots";
}

class DesktopFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips before any server or session starts.
        if (!desktopDisplayAvailable()) {
            GTEST_SKIP() << "no display: run under xvfb-run -a dbus-run-session";
        }
        // Routes go in before start(). A subclass that overrides serveSite adds its pages in time
        // for the first request.
        serveSite();
        server.start();
        // A second host for "another site": the same server under its name.
        otherBase = "http://localhost:" + std::to_string(server.port());
        siteHost = "127.0.0.1:" + std::to_string(server.port());
        siteBase = "http://" + siteHost;
        DesktopOptions options;
        options.home = home.path() / "home";
        options.infoPlist =
            writeInfoPlist(home.path(), Value::dict({{"WZWeatherSiteHost", siteHost}}));
        session = std::make_unique<DesktopSession>(options, nullptr);
        session->window();  // none yet
        // The adapter is added before launch, so events sent during launch are recorded as well.
        WZTrackingManager::defaultManager(session->platform())->addAdapter(tracked);
    }

    void TearDown() override {
        // The application goes with its session, before the platform.
        app.reset();
        session.reset();
        server.stop();
    }

    // Pages of the site; tests add their own routes before launch().
    virtual void serveSite() {
        auto& http = server.server();
        // The home page is built on each request from siteBase and otherBase, which SetUp sets
        // after the routes are in place.
        http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(homePage(), "text/html; charset=utf-8");
        });
        for (const char* path : {"/info", "/page2", "/other", "/frame", "/elsewhere"}) {
            // Each plain page's heading is its own path, so a test can tell which page loaded.
            http.Get(path, [path](const httplib::Request&, httplib::Response& response) {
                response.set_content(std::string("<html><body><h1>") + path + "</h1></body></html>",
                                     "text/html; charset=utf-8");
            });
        }
        http.Get("/redirect-top", [this](const httplib::Request&, httplib::Response& response) {
            // Leaves for the other host by script after 50 ms: a navigation the page starts
            // itself, not a link a person taps.
            response.set_content("<html><body>moving<script>setTimeout(function(){location.href='" +
                                     otherBase + "/elsewhere'}, 50)</script></body></html>",
                                 "text/html; charset=utf-8");
        });
    }

    std::string homePage() const {
        // The links cover each case: "info" an absolute link on the same host, "page2" a relative
        // one, "other" a link to the other host, "blank" a new window. The 2000 px paragraph makes
        // the page scroll.
        return "<html><head><title>Ulvo</title></head><body>"
               "<div id='subheader'>Været - Oslo</div>"
               "<a id='info' href='" +
               siteBase +
               "/info'>info</a> "
               "<a id='page2' href='/page2'>page 2</a> "
               "<a id='other' href='" +
               otherBase +
               "/other'>other</a> "
               "<a id='blank' target='_blank' href='/page2'>blank</a>"
               "<p style='height:2000px;background:linear-gradient(#08c,#fff)'>Oslo</p>"
               "</body></html>";
    }

    // Launches the test application and waits for the home page.
    void launch() {
        ASSERT_TRUE(session->launch([this](Platform& platform) {
            // The factory keeps the app in the fixture, so tests reach its window, page and menu
            // through `app`.
            app = std::make_shared<WeatherTestApp>(platform);
            return app;
        }));
        // Waits up to 20 s, running the main loop, until the session reports a loaded page.
        ASSERT_TRUE(waitFor([this] { return session->pagesLoaded() > 0; }))
            << "home page did not load";
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        // Runs the GLib main loop rather than sleeping, so page loads and callbacks are handled on
        // this thread while it waits.
        return GlibMainQueue::iterateUntil(done, seconds);
    }

    // Runs a script in the page and waits for its result.
    Value evaluate(WebView& webView, const std::string& script) {
        bool done = false;
        Value answer;
        webView.evaluateJavaScript(script,
                                   [&](const Value& result, const std::optional<Error>& error) {
                                       // A script error turns into a string starting "error: ", so
                                       // a test compares it like any other result. Past the 10 s
                                       // wait the answer stays an empty Value.
                                       answer = error ? Value("error: " + error->message) : result;
                                       done = true;
                                   });
        EXPECT_TRUE(waitFor([&] { return done; }, 10)) << script;
        return answer;
    }

    // The controller presented over the weather page's stack, if any.
    std::shared_ptr<ViewController> presentedBrowser() const {
        const auto presented = app->navigation->presentedViewController();
        const auto stack = std::dynamic_pointer_cast<NavigationController>(presented);
        // A presented navigation stack gives its top controller. Any other presented controller,
        // or null, comes back as it is.
        return stack ? stack->topViewController() : presented;
    }

    TemporaryDirectory home;
    TestServer server;
    std::string siteHost;
    std::string siteBase;
    std::string otherBase;
    std::unique_ptr<DesktopSession> session;
    std::shared_ptr<WeatherTestApp> app;
    std::shared_ptr<RecordingAdapter> tracked = std::make_shared<RecordingAdapter>();
};

}  // namespace ulvo::test
