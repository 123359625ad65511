#include "app/HeadlessDriver.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/Log.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessLocationManager.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/headless/TableViewRecord.h"
#include "platform/ui/ShareSheet.h"
#include "weather/NewsWebViewer.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo {

namespace {

struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The rest of the line after the first `skip` words, spaces kept.
std::string restOfLine(const std::string& line, std::size_t skip) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < skip; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

double number(const std::vector<std::string>& words, std::size_t index, const char* what) {
    if (index >= words.size()) throw CommandError(std::string("missing ") + what);
    try {
        std::size_t used = 0;
        const double value = std::stod(words[index], &used);
        if (used == words[index].size()) return value;
    } catch (const std::exception&) {
    }
    throw CommandError(std::string("bad ") + what + ": " + words[index]);
}

Value itemState(const std::shared_ptr<BarButtonItem>& item) {
    if (!item) return Value::null();
    Dictionary out{{"enabled", Value(item->isEnabled())}};
    if (const auto& button = item->customView()) {
        if (!button->imageName().empty()) out.emplace("image", button->imageName());
        if (!button->title().empty()) out.emplace("title", button->title());
    }
    if (!item->title().empty()) out.emplace("title", item->title());
    return Value(std::move(out));
}

std::shared_ptr<BarButtonItem> findItem(const ViewController& page, const std::string& name) {
    std::vector<std::shared_ptr<BarButtonItem>> items = page.navigationItem().rightBarButtonItems();
    items.push_back(page.navigationItem().leftBarButtonItem());
    for (const auto& item : items) {
        if (!item) continue;
        const auto& button = item->customView();
        if (item->title() == name ||
            (button && (button->imageName() == name || button->title() == name))) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

HeadlessDriver::HeadlessDriver(Platform& platform, HeadlessMainQueue& mainQueue,
                               RecordingHttpClient& http, std::shared_ptr<WZAppDelegate> app)
    : platform_(platform),
      mainQueue_(mainQueue),
      http_(http),
      app_(std::move(app)),
      events_(std::make_shared<std::vector<Value>>()) {
    auto events = events_;
    WZTrackingManager::defaultManager(platform_)->setEventTap(
        [events](const std::string& name, const Value& properties) {
            Dictionary event{{"name", Value(name)}};
            if (!properties.isAbsent()) event.emplace("properties", properties);
            events->push_back(Value(std::move(event)));
        });
}

Value HeadlessDriver::launch() {
    app_->didFinishLaunching();
    app_->applicationDidBecomeActive();
    settle();
    return state();
}

void HeadlessDriver::settle(std::optional<double> timeout) {
    const double timeoutSeconds = timeout.value_or(settleTimeout_);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (true) {
        mainQueue_.runUntilIdle();
        if (platform_.pendingWork().count() == 0 && mainQueue_.runUntilIdle() == 0) return;
        if (std::chrono::steady_clock::now() > deadline) {
            std::string waiting;
            for (const auto& entry : http_.entries()) {
                if (entry.status == 0 && !entry.failed) waiting += " " + entry.url;
            }
            Log::format("headless: still busy after {} s ({} pending; requests in flight:{})",
                        timeoutSeconds, platform_.pendingWork().count(), waiting);
            return;
        }
        mainQueue_.runUntil([this] { return platform_.pendingWork().count() == 0; }, 0.05);
    }
}

Value HeadlessDriver::execute(const std::string& line) {
    const auto words = splitWords(line);
    if (words.empty() || words[0].rfind('#', 0) == 0) return Value::dict({{"ok", true}});
    try {
        const Value extra = run(words);
        const bool report = words[0] != "quit" && words[0] != "terminate" && words[0] != "events" &&
                            words[0] != "requests";
        Dictionary out;
        if (report) {
            settle();
            out = *state().asDictionary();  // what the screen shows once things settled
        }
        out.insert_or_assign("ok", Value(true));
        out.insert_or_assign("command", Value(words[0]));
        if (const Dictionary* fields = extra.asDictionary()) {
            for (const auto& [key, value] : *fields)
                out.insert_or_assign(key, value);
        }
        return Value(std::move(out));
    } catch (const std::exception& e) {
        return Value::dict({{"ok", false}, {"command", words[0]}, {"error", e.what()}});
    }
}

Value HeadlessDriver::run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    std::string line;
    for (const auto& word : words)
        line += (line.empty() ? "" : " ") + word;

    if (verb == "state") return {};
    if (verb == "events") return Value::dict({{"events", Value(Array(*events_))}});
    if (verb == "requests") {
        Array requests;
        for (const auto& entry : http_.entries()) {
            Dictionary request{{"method", Value(entry.method)},
                               {"url", Value(entry.url)},
                               {"status", Value(static_cast<long long>(entry.status))}};
            if (entry.failed) request.emplace("failed", true);
            requests.push_back(Value(std::move(request)));
        }
        return Value::dict({{"requests", Value(std::move(requests))}});
    }
    if (verb == "wait") {
        settle(words.size() > 1 ? std::optional(number(words, 1, "seconds")) : std::nullopt);
        return {};
    }
    if (verb == "advance") {
        mainQueue_.advance(number(words, 1, "seconds"));
        return {};
    }
    if (verb == "active") {
        app_->applicationDidBecomeActive();
        return {};
    }
    if (verb == "resign") {
        app_->applicationWillResignActive();
        return {};
    }
    if (verb == "background") {
        app_->applicationWillResignActive();
        app_->applicationDidEnterBackground();
        return {};
    }
    if (verb == "foreground") {
        app_->applicationWillEnterForeground();
        app_->applicationDidBecomeActive();
        return {};
    }
    if (verb == "terminate" || verb == "quit") {
        if (verb == "terminate") app_->applicationWillTerminate();
        quit_ = true;
        return Value::dict({{"quit", true}});
    }
    if (verb == "select") {
        const int item = static_cast<int>(number(words, 1, "item"));
        const int section = words.size() > 2 ? static_cast<int>(number(words, 2, "section")) : 0;
        const auto& table = app_->menuTableViewController()->tableView();
        if (section == 0 && table && item >= 0 && item < table->numberOfRowsInSection(0)) {
            table->selectRowByUser(IndexPath{0, item});
        } else {
            app_->didSelectMenuItem(item, section);
        }
        return {};
    }
    if (verb == "tap") {
        if (words.size() < 2) throw CommandError("tap what? (menu, pin, star, share, or a button)");
        const std::string name = words[1];
        auto top = presentedController();
        if (!top) top = frontPage();
        if (!top) throw CommandError("nothing on screen");
        if (name == "menu") {
            const auto page = std::dynamic_pointer_cast<WZViewController>(frontPage());
            if (!page || !page->navigationItem().leftBarButtonItem()) {
                throw CommandError("the page shows no menu button");
            }
            page->navigationItem().leftBarButtonItem()->tap();
        } else if (name == "pin") {
            const auto home = app_->weatherViewController();
            if (!home || !home->currentLocationButton()) throw CommandError("no pin button");
            home->currentLocationButton()->tap();
        } else if (name == "star") {
            const auto page = std::dynamic_pointer_cast<WZWeatherWebViewController>(frontPage());
            if (!page) throw CommandError("the front page is not a weather page");
            if (page->favoriteButton()) {
                page->favoriteButton()->tap();
            } else {
                page->toggleFavorite();
            }
        } else if (name == "share") {
            const auto page = std::dynamic_pointer_cast<WZWeatherWebViewController>(frontPage());
            if (!page) throw CommandError("the front page is not a weather page");
            page->shareSomething();
        } else if (const auto viewer = std::dynamic_pointer_cast<NewsWebViewer>(top);
                   viewer && (name == "back" || name == "forward")) {
            (name == "back" ? viewer->backButton() : viewer->forwardButton())->tap();
        } else if (const auto item = findItem(*top, name == "close" ? "Lukk" : name)) {
            item->tap();
        } else {
            throw CommandError("no button " + name + " on screen");
        }
        return {};
    }
    if (verb == "alert") {
        auto* alerts = dynamic_cast<HeadlessAlertPresenter*>(&platform_.alerts());
        const int index = static_cast<int>(number(words, 1, "button index"));
        if (!alerts || !alerts->pressButton(index)) throw CommandError("no such alert button");
        return {};
    }
    if (verb == "row") {
        const int row = static_cast<int>(number(words, 1, "row"));
        auto page = std::dynamic_pointer_cast<ArticlesListeTableViewController>(frontPage());
        if (!page || !page->wzTableView()) throw CommandError("the front page has no list");
        if (row < 0 || row >= page->wzTableView()->numberOfRowsInSection(0)) {
            throw CommandError("no row " + words[1]);
        }
        page->wzTableView()->selectRowByUser(IndexPath{0, row});
        return {};
    }
    if (verb == "load" || verb == "fail" || verb == "navigate" || verb == "script-alert") {
        auto webView = std::dynamic_pointer_cast<HeadlessWebView>(frontWebView());
        if (!webView) throw CommandError("no web view on screen");
        if (verb == "load") {
            const std::string subheader = restOfLine(line, 1);
            webView->setScriptResponder([subheader](const std::string& script) {
                HeadlessWebView::ScriptResult result;
                if (script.find("subheader") != std::string::npos && !subheader.empty()) {
                    result.result = Value(subheader);
                }
                return result;
            });
            webView->finishNavigation();
        } else if (verb == "fail") {
            if (words.size() < 3) throw CommandError("fail DOMAIN CODE");
            webView->failNavigation(
                Error{words[1], static_cast<long>(number(words, 2, "code")), "failed"});
        } else if (verb == "script-alert") {
            webView->runJavaScriptAlert(restOfLine(line, 1));
        } else {
            if (words.size() < 2) throw CommandError("navigate URL [KIND] [MAIN-URL]");
            NavigationAction action;
            action.url = words[1];
            action.type = static_cast<NavigationType>(
                words.size() > 2 ? static_cast<int>(number(words, 2, "kind")) : 0);
            action.mainDocumentUrl = words.size() > 3 ? words[3] : words[1];
            const auto decision = webView->sendNavigationAction(action);
            return Value::dict(
                {{"decision", !decision                                    ? "pending"
                              : *decision == NavigationActionPolicy::Allow ? "allow"
                                                                           : "cancel"}});
        }
        return {};
    }
    if (verb == "location") {
        auto* manager = dynamic_cast<HeadlessLocationManager*>(platform_.locationManager().get());
        if (!manager || words.size() < 2)
            throw CommandError("location status N | fix LAT LON | error DOMAIN CODE");
        if (words[1] == "status") {
            manager->changeAuthorizationStatus(
                static_cast<AuthorizationStatus>(static_cast<int>(number(words, 2, "status"))));
        } else if (words[1] == "fix") {
            Location fix;
            fix.latitude = number(words, 2, "latitude");
            fix.longitude = number(words, 3, "longitude");
            fix.timestamp = platform_.clock().now();
            return Value::dict({{"delivered", manager->deliverFix(fix)}});
        } else if (words[1] == "error" && words.size() > 3) {
            manager->fail(Error{words[2], static_cast<long>(number(words, 3, "code")), "error"});
        } else {
            throw CommandError("location status N | fix LAT LON | error DOMAIN CODE");
        }
        return {};
    }
    if (verb == "share") {
        const auto sheet = std::dynamic_pointer_cast<ShareSheet>(presentedController());
        if (!sheet || words.size() < 2) throw CommandError("no share sheet on screen");
        if (words[1] == "cancel") {
            sheet->finish(std::nullopt, false);
        } else {
            sheet->finish(words[1], words.size() < 3 || words[2] != "cancelled");
        }
        return {};
    }
    if (verb == "activity") {
        UserActivity activity{kActivityTypeBrowsingWeb, words.size() > 1 ? words[1] : ""};
        if (words.size() > 2) activity.activityType = words[2];
        return Value::dict({{"handled", app_->continueUserActivity(activity)}});
    }
    throw CommandError("unknown command " + verb);
}

std::shared_ptr<ViewController> HeadlessDriver::frontPage() const {
    const auto& navigation = app_->wzNavController();
    return navigation ? navigation->topViewController() : nullptr;
}

std::shared_ptr<ViewController> HeadlessDriver::presentedController() const {
    // The deepest controller presented over the front page (or its stack).
    std::shared_ptr<ViewController> presented;
    for (auto host = std::static_pointer_cast<ViewController>(app_->wzNavController()); host;) {
        auto next = host->presentedViewController();
        if (!next) {
            if (const auto page = frontPage(); page && host != page && !presented) {
                next = page->presentedViewController();
            }
        }
        if (!next) break;
        presented = next;
        host = next;
    }
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(presented)) {
        return navigation->topViewController();
    }
    return presented;
}

std::shared_ptr<WebView> HeadlessDriver::frontWebView() const {
    if (const auto viewer = std::dynamic_pointer_cast<NewsWebViewer>(presentedController())) {
        return viewer->webView();
    }
    if (const auto viewer = std::dynamic_pointer_cast<NewsWebViewer>(frontPage())) {
        return viewer->webView();
    }
    if (const auto page = std::dynamic_pointer_cast<WZWeatherWebViewController>(frontPage())) {
        return page->webView();
    }
    return nullptr;
}

Value HeadlessDriver::alertState() const {
    auto* alerts = dynamic_cast<HeadlessAlertPresenter*>(&platform_.alerts());
    if (!alerts || alerts->visible().empty()) return Value::null();
    const auto& alert = alerts->visible().back();
    Array buttons;
    for (const auto& button : alert->buttons())
        buttons.push_back(Value(button));
    return Value::dict({{"title", alert->title()},
                        {"message", alert->message()},
                        {"buttons", Value(std::move(buttons))}});
}

Value HeadlessDriver::pageState(const std::shared_ptr<ViewController>& page) const {
    if (!page) return Value::null();
    Dictionary out{{"class", Value(page->className())}, {"title", Value(page->title())}};
    const NavigationItem& item = page->navigationItem();
    out.emplace("left", itemState(item.leftBarButtonItem()));
    Array right;
    for (const auto& barItem : item.rightBarButtonItems())
        right.push_back(itemState(barItem));
    out.emplace("right", Value(std::move(right)));
    if (const auto web = std::dynamic_pointer_cast<WZWeatherWebViewController>(page)) {
        out.emplace("url", web->webView() ? web->webView()->url() : std::string());
        out.emplace("webURL", web->webURL());
        if (web->favoriteButton()) out.emplace("star", web->favoriteButton()->imageName());
    }
    if (const auto viewer = std::dynamic_pointer_cast<NewsWebViewer>(page)) {
        out.emplace("url", viewer->webView() ? viewer->webView()->url() : std::string());
        if (viewer->backButton()) out.emplace("backEnabled", viewer->backButton()->isEnabled());
        if (viewer->forwardButton()) {
            out.emplace("forwardEnabled", viewer->forwardButton()->isEnabled());
        }
    }
    if (const auto news = std::dynamic_pointer_cast<ArticlesListeTableViewController>(page);
        news && news->wzTableView()) {
        out.emplace("list", recordListPage(*news, *news->wzTableView())["list"]);
    }
    if (const auto sheet = std::dynamic_pointer_cast<ShareSheet>(page)) {
        Array items;
        for (const auto& shared : sheet->items()) {
            items.push_back(shared.kind == ShareItem::Kind::Image ? Value("(image)")
                                                                  : Value(shared.text));
        }
        out.emplace("items", Value(std::move(items)));
    }
    return Value(std::move(out));
}

Value HeadlessDriver::state() const {
    Array adapters;
    if (const auto& manager = app_->trackingManager()) {
        for (const auto& adapter : manager->adapters()) {
            adapters.push_back(Value(adapter->adapterIdentifier()));
        }
    }
    Array favorites;
    for (const auto& record :
         WZFavoriteViewController::sharedWZFavoriteManager(platform_)->favorites()) {
        favorites.push_back(record);
    }
    const auto& navigation = app_->wzNavController();
    return Value::dict({
        {"front", pageState(frontPage())},
        {"depth", static_cast<long long>(navigation ? navigation->viewControllers().size() : 0)},
        {"presented", pageState(presentedController())},
        {"menuOpen", app_->revealController() && app_->revealController()->isMenuOpen()},
        {"alert", alertState()},
        {"adapters", Value(std::move(adapters))},
        {"favorites", Value(std::move(favorites))},
        {"windowVisible", app_->window() && app_->window()->isKeyAndVisible()},
        {"glimr", app_->glimr() ? Value::dict({{"collecting",
                                                app_->glimr()->beaconManager()->isCollecting()}})
                                : Value::null()},
    });
}

}  // namespace ulvo
