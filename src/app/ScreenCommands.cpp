/*
 * Implements a line-based command language for driving the app through a ControlHost. CommandLine
 * splits a line into words and keeps each word's offset, so text arguments can take the rest of
 * the line as written. execute looks the first word up in a static verb table and runs its handler
 * with two callbacks: a Reply and a fail. Reply merges "ok" and "command" with the handler's extra
 * fields. For verbs that report the screen, it first waits through host_.whenSettled and then adds
 * screenState. Any std::exception thrown by a handler becomes a failure answer. Tracking events
 * are collected from construction onwards into a shared vector that the events verb lists.
 */
#include "app/ScreenCommands.h"

#include <algorithm>
#include <stdexcept>

#include "app/ScreenState.h"
#include "app/WZMenuTableViewController.h"
#include "base/Json.h"
#include "platform/RecordingHttpClient.h"
#include "platform/headless/HeadlessLocationManager.h"
#include "platform/headless/HeadlessMainQueue.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/TableView.h"
#include "tracking/WZTrackingManager.h"
#include "weather/NewsWebViewer.h"
#include "weather/WZMainWeatherViewController.h"
#include "weather/WZPopupWebViewController.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo {

namespace {

// Thrown for bad input or missing screen elements. execute catches it, like any std::exception,
// and answers with its message through fail.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What `tap` accepts besides a button's own image or title.
struct ButtonAlias {
    // The word typed after tap, such as "star".
    const char* alias;
    // Tried in order. star lists both favorite images, so it matches the button whether or not it
    // shows the active image.
    std::vector<std::string> names;
};

// Built once, on first use, as a function-local static.
const std::vector<ButtonAlias>& buttonAliases() {
    static const std::vector<ButtonAlias> aliases{
        {"menu", {WZViewController::kMenuButtonImage}},
        {"pin", {WZMainWeatherViewController::kPinImage}},
        {"star",
         {WZWeatherWebViewController::kFavoriteImage,
          WZWeatherWebViewController::kFavoriteActiveImage}},
        {"share", {WZWeatherWebViewController::kShareImage}},
        {"back", {NewsWebViewer::kBackImage}},
        {"forward", {NewsWebViewer::kForwardImage}},
        {"close", {WZPopupWebViewController::kCloseTitle}},
    };
    return aliases;
}

std::vector<std::string> namesFor(const std::string& wanted) {
    for (const auto& alias : buttonAliases()) {
        if (wanted == alias.alias) return alias.names;
    }
    // A word that is not an alias is the only name tried, so tap also matches a button's own image
    // or title.
    return {wanted};
}

std::shared_ptr<HeadlessWebView> fakeableWebView(ControlHost& host, const std::string& verb) {
    const auto webView = pageWebView(topPage(host.rootViewController()));
    if (!webView) throw CommandError("no web view on screen");
    // Only a HeadlessWebView can fake load, fail, navigate or script-alert events. A real web view
    // makes the verb fail with this explanation.
    auto headless = std::dynamic_pointer_cast<HeadlessWebView>(webView);
    if (!headless) {
        throw CommandError(verb + " fakes a web view event; here the web views load for real " +
                           "(only ulvo --headless has it)");
    }
    return headless;
}

std::shared_ptr<ApplicationDelegate> launchedApp(ControlHost& host) {
    auto app = host.application();
    // application() can be null before launch, and every verb that talks to the app goes through
    // this check.
    if (!app) throw CommandError("the app has not launched");
    return app;
}

}  // namespace

CommandLine::CommandLine(std::string line) : line_(std::move(line)) {
    // Trailing CR and LF are stripped so that lines ending in "\r\n" split the same way as "\n".
    while (!line_.empty() && (line_.back() == '\r' || line_.back() == '\n'))
        line_.pop_back();
    // Splits on spaces and tabs. For example, "  tap  menu" gives the words "tap" and "menu" with
    // the starts 2 and 7.
    for (std::size_t at = line_.find_first_not_of(" \t"); at != std::string::npos;) {
        const std::size_t end = line_.find_first_of(" \t", at);
        starts_.push_back(at);
        // When no blank follows, end is npos, and substr with npos takes the rest of the line.
        words_.push_back(line_.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : line_.find_first_not_of(" \t", end);
    }
}

const std::string& CommandLine::word(std::size_t index, const char* what) const {
    // The message names what was expected, e.g. "missing URL".
    if (index >= words_.size()) throw CommandError(std::string("missing ") + what);
    return words_[index];
}

double CommandLine::number(std::size_t index, const char* what) const {
    const std::string& text = word(index, what);
    try {
        std::size_t used = 0;
        // used must cover the whole word: "12abc" converts only 2 characters and is rejected.
        // stod's own exceptions for non-numbers or out-of-range values fall through to the same
        // error.
        const double value = std::stod(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw CommandError(std::string("bad ") + what + ": " + text);
}

int CommandLine::integer(std::size_t index, const char* what) const {
    const double value = number(index, what);
    // Rejects fractions: "2.5" fails. "1e1" still passes as 10 because stod accepts exponents.
    if (value != static_cast<int>(value)) {
        throw CommandError(std::string("bad ") + what + ": " + words_[index]);
    }
    return static_cast<int>(value);
}

std::string CommandLine::text(std::size_t skip) const {
    if (skip >= words_.size()) return {};
    // Taken from the skipped word's start in the original line, so blanks inside and at the end
    // survive. In "eval a  b", text(1) is "a  b".
    const std::string rest = line_.substr(starts_[skip]);
    if (!rest.starts_with('"')) return rest;
    // A text starting with a quote must decode as a JSON string, which lets a command pass leading
    // blanks or escapes; anything else is an error.
    const auto decoded = json::decode(rest);
    if (!decoded.hasValue() || !decoded.value().asString()) {
        throw CommandError("bad text: a quoted text is one JSON string");
    }
    return *decoded.value().asString();
}

// One row of the verb table. name is matched exactly against the first word, and usage is the line
// printed by usage().
struct ScreenCommands::Verb {
    const char* name;
    const char* usage;
    // Whether the answer carries the screen, once the app has settled.
    bool reportsScreen;
    std::function<void(ScreenCommands&, const CommandLine&, const Reply&,
                       const std::function<void(const std::string&)>& fail)>
        run;
};

const std::vector<ScreenCommands::Verb>& ScreenCommands::verbs() {
    using Fail = std::function<void(const std::string&)>;
    // Adapts a void member: it replies with no extra fields once the member returns. If the member
    // throws, reply is skipped and execute answers with fail instead.
    const auto plain = [](void (ScreenCommands::*member)(const CommandLine&)) {
        return [member](ScreenCommands& self, const CommandLine& command, const Reply& reply,
                        const Fail&) {
            (self.*member)(command);
            reply({});
        };
    };
    // Adapts a member that returns a Value. That value becomes the extra fields, and execute
    // merges only those of a dictionary.
    const auto valued = [](Value (ScreenCommands::*member)(const CommandLine&)) {
        return [member](ScreenCommands& self, const CommandLine& command, const Reply& reply,
                        const Fail&) { reply((self.*member)(command)); };
    };
    // Shared by quit and terminate. These verbs do not report the screen, and the answer is
    // {"quit": true} plus ok and command.
    const auto ending = [](bool terminate) {
        return
            [terminate](ScreenCommands& self, const CommandLine&, const Reply& reply, const Fail&) {
                self.host_.quit(terminate);
                reply(Value::dict({{"quit", true}}));
            };
    };
    // The table's order is the order usage() lists the verbs in. Verbs whose third field is true
    // answer with the screen after settling.
    static const std::vector<Verb> table{
        {"state", "state", true, [](auto&, auto&, const Reply& reply, auto&) { reply({}); }},
        {"events", "events", false,
         [](ScreenCommands& self, auto&, const Reply& reply, auto&) {
             // The recorded vector is copied and never cleared, so each events answer holds every
             // event since ScreenCommands was constructed.
             reply(Value::dict({{"events", Value(Array(*self.events_))}}));
         }},
        {"requests", "requests  (headless only)", false,
         [](ScreenCommands& self, auto&, const Reply& reply, auto&) { reply(self.requests()); }},
        {"active", "active", true, plain(&ScreenCommands::lifecycle)},
        {"resign", "resign", true, plain(&ScreenCommands::lifecycle)},
        {"background", "background", true, plain(&ScreenCommands::lifecycle)},
        {"foreground", "foreground", true, plain(&ScreenCommands::lifecycle)},
        {"terminate", "terminate", false, ending(true)},
        {"quit", "quit", false, ending(false)},
        {"select", "select ITEM [SECTION]", true, plain(&ScreenCommands::select)},
        {"tap", "tap NAME", true, plain(&ScreenCommands::tap)},
        {"alert", "alert N", true, plain(&ScreenCommands::alert)},
        {"row", "row N", true, plain(&ScreenCommands::row)},
        {"share", "share CHANNEL [cancelled] | share cancel", true, plain(&ScreenCommands::share)},
        {"refresh", "refresh", true,
         [](ScreenCommands& self, auto&, const Reply& reply, auto&) {
             reply(Value::dict(
                 {{"refreshed", pullToRefresh(topPage(self.host_.rootViewController()))}}));
         }},
        {"eval", "eval SCRIPT", false,
         [](ScreenCommands& self, const CommandLine& command, const Reply& reply,
            const Fail& fail) { self.evaluate(command, reply, fail); }},
        {"activity", "activity URL [TYPE]", true,
         [](ScreenCommands& self, const CommandLine& command, const Reply& reply, auto&) {
             // The activity type defaults to browsing the web; a third word replaces it.
             UserActivity activity{kActivityTypeBrowsingWeb, command.word(1, "URL")};
             if (command.size() > 2) activity.activityType = command.word(2, "type");
             reply(Value::dict(
                 {{"handled", launchedApp(self.host_)->continueUserActivity(activity)}}));
         }},
        {"screenshot", "screenshot PATH  (desktop only)", false,
         [](ScreenCommands& self, const CommandLine& command, const Reply& reply,
            const Fail& fail) {
             // The path comes from text(1), so it may contain blanks or be given as a JSON string.
             const std::string path = command.text(1);
             if (path.empty()) throw CommandError("missing path");
             if (const Status saved = self.host_.saveScreenshot(path); !saved.ok()) {
                 // The host's error message becomes the failure text. The headless host always
                 // fails here.
                 return fail(saved.error().message);
             }
             reply(Value::dict({{"path", path}}));
         }},
        {"wait", "wait [SECONDS]", true,
         [](ScreenCommands& self, const CommandLine& command, const Reply& reply, auto&) {
             const std::optional<double> seconds =
                 command.size() > 1 ? std::optional(command.number(1, "seconds")) : std::nullopt;
             // The reply waits until the app has settled for the given seconds, or the host's
             // default when none are given. Because wait also reports the screen, the reply then
             // goes through whenSettled once more.
             self.host_.whenSettled(seconds, [reply] { reply({}); });
         }},
        // Faked events of the world around the app: the headless platform's.
        {"load", "load [SUBHEADER TEXT]  (headless only)", true,
         valued(&ScreenCommands::webViewEvent)},
        {"fail", "fail DOMAIN CODE  (headless only)", true, valued(&ScreenCommands::webViewEvent)},
        {"navigate", "navigate URL [KIND] [MAIN-URL]  (headless only)", true,
         valued(&ScreenCommands::webViewEvent)},
        {"script-alert", "script-alert TEXT  (headless only)", true,
         valued(&ScreenCommands::webViewEvent)},
        {"location", "location status N | fix LAT LON | error DOMAIN CODE  (headless only)", true,
         valued(&ScreenCommands::location)},
        {"advance", "advance SECONDS  (headless only)", true,
         [](ScreenCommands& self, const CommandLine& command, const Reply& reply, auto&) {
             // Only the headless main queue has a fake clock to move forward. Any other queue
             // makes advance fail.
             auto* queue = dynamic_cast<HeadlessMainQueue*>(&self.host_.platform().mainQueue());
             if (!queue) throw CommandError("advance moves a fake clock: only ulvo --headless");
             queue->advance(command.number(1, "seconds"));
             reply({});
         }},
    };
    return table;
}

std::string ScreenCommands::usage() {
    std::string out;
    for (const auto& verb : verbs())
        out += std::string("  ") + verb.usage + "\n";
    return out;
}

// The tap lambda holds its own copy of the shared pointer, so the vector it appends to stays alive
// for as long as the tracking manager keeps the tap.
ScreenCommands::ScreenCommands(ControlHost& host)
    : host_(host), events_(std::make_shared<std::vector<Value>>()) {
    auto events = events_;
    WZTrackingManager::defaultManager(host_.platform())
        ->setEventTap([events](const std::string& name, const Value& properties) {
            Dictionary event{{"name", Value(name)}};
            // The "properties" key is added only when the event carried properties.
            if (!properties.isAbsent()) event.emplace("properties", properties);
            events->push_back(Value(std::move(event)));
        });
}

void ScreenCommands::execute(const std::string& line, std::function<void(Value)> answer) {
    const CommandLine command(line);
    // An empty line, or a line whose first word starts with "#", answers {"ok": true} without
    // running anything or naming a command.
    if (command.isBlank()) return answer(Value::dict({{"ok", true}}));
    const std::string name = command.verb();
    // Every failure answer names the verb that was typed, even an unknown one.
    const auto fail = [answer, name](const std::string& error) {
        answer(Value::dict({{"ok", false}, {"command", name}, {"error", error}}));
    };
    const auto& table = verbs();
    const auto verb = std::find_if(table.begin(), table.end(),
                                   [&](const Verb& entry) { return name == entry.name; });
    if (verb == table.end()) return fail("unknown command " + name + " (ulvo --help lists them)");
    const bool reportsScreen = verb->reportsScreen;
    // Reply is copied into asynchronous callbacks such as eval's and wait's, so it captures answer
    // and name by value. It also captures this.
    const Reply reply = [this, answer, name, reportsScreen](Value extra) {
        auto finish = [this, answer, name, reportsScreen, extra = std::move(extra)] {
            Dictionary out;
            // The screen is read inside finish, so for screen-reporting verbs it describes the app
            // after settling, not right after the handler ran.
            if (reportsScreen) out = *screenState(host_).asDictionary();
            out.insert_or_assign("ok", Value(true));
            out.insert_or_assign("command", Value(name));
            if (const Dictionary* fields = extra.asDictionary()) {
                // extra's keys are assigned last, so they replace a screen field or "ok"/"command"
                // of the same name.
                for (const auto& [key, value] : *fields)
                    out.insert_or_assign(key, value);
            }
            answer(Value(std::move(out)));
        };
        if (reportsScreen) {
            host_.whenSettled(std::nullopt, std::move(finish));
        } else {
            finish();
        }
    };
    try {
        // Exceptions from the handler, including CommandLine's missing or bad arguments, become a
        // failure answer here.
        verb->run(*this, command, reply, fail);
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

// Maps the lifecycle verbs onto the app's callbacks. background sends resign active and then enter
// background. The final else serves foreground, which sends will enter foreground and then did
// become active.
void ScreenCommands::lifecycle(const CommandLine& command) {
    const auto app = launchedApp(host_);
    const std::string& verb = command.verb();
    if (verb == "active") {
        app->applicationDidBecomeActive();
    } else if (verb == "resign") {
        app->applicationWillResignActive();
    } else if (verb == "background") {
        app->applicationWillResignActive();
        app->applicationDidEnterBackground();
    } else {
        app->applicationWillEnterForeground();
        app->applicationDidBecomeActive();
    }
}

void ScreenCommands::select(const CommandLine& command) {
    const int item = command.integer(1, "item");
    const int section = command.size() > 2 ? command.integer(2, "section") : 0;
    // Through the menu's own list as a tap on its row; what no row shows
    // (another section, a row past the end) goes to the menu's delegate.
    const auto container = std::dynamic_pointer_cast<SideMenuContainer>(host_.rootViewController());
    const auto menu = container ? container->leftViewController() : nullptr;
    const auto table = menu ? menu->tableView() : nullptr;
    // "select 3" with a menu of five rows taps row 3 in the list. "select 2 1", or an item at or
    // past the row count, goes to the delegate instead.
    if (section == 0 && table && item >= 0 && item < table->numberOfRowsInSection(0)) {
        table->selectRowByUser(IndexPath{0, item});
        return;
    }
    const auto delegate = std::dynamic_pointer_cast<WZMenuDelegate>(host_.application());
    // With no menu delegate, an item that no row shows cannot be selected.
    if (!delegate) throw CommandError("no menu item " + command.word(1, "item"));
    delegate->didSelectMenuItem(item, section);
}

void ScreenCommands::tap(const CommandLine& command) {
    const std::string& wanted = command.word(1,
                                             "button (menu, pin, star, share, back, "
                                             "forward, close, or an image or title)");
    const auto page = topPage(host_.rootViewController());
    if (!page) throw CommandError("nothing on screen");
    const auto buttons = shownButtons(page);
    // Names are tried in alias order, and the first name that matches any shown button wins. For
    // star, the plain favorite image is tried before the active one.
    for (const auto& name : namesFor(wanted)) {
        const auto found = std::find_if(buttons.begin(), buttons.end(),
                                        [&](const ShownButton& b) { return b.answersTo(name); });
        if (found != buttons.end()) {
            found->tap();
            return;
        }
    }
    throw CommandError("no button " + wanted + " on screen");
}

void ScreenCommands::alert(const CommandLine& command) {
    // The index is passed on as given; the host decides whether such a button exists.
    if (!host_.pressAlertButton(command.integer(1, "button index"))) {
        throw CommandError("no such alert button");
    }
}

void ScreenCommands::row(const CommandLine& command) {
    const int row = command.integer(1, "row");
    const auto page = topPage(host_.rootViewController());
    // A page whose view is not loaded is treated as having no list.
    const auto table = page && page->isViewLoaded() ? page->tableView() : nullptr;
    if (!table) throw CommandError("the page in front has no list");
    // Only section 0 is reachable: the row must be in [0, number of rows in section 0).
    if (row < 0 || row >= table->numberOfRowsInSection(0)) {
        throw CommandError("no row " + command.word(1, "row"));
    }
    table->selectRowByUser(IndexPath{0, row});
}

Value ScreenCommands::webViewEvent(const CommandLine& command) {
    const std::string& verb = command.verb();
    const auto webView = fakeableWebView(host_, verb);
    if (verb == "load") {
        const std::string subheader = command.text(1);
        // The responder answers only scripts whose text contains "subheader", and only when a
        // subheader was given. All other scripts get a default ScriptResult.
        webView->setScriptResponder([subheader](const std::string& script) {
            HeadlessWebView::ScriptResult result;
            if (script.find("subheader") != std::string::npos && !subheader.empty()) {
                result.result = Value(subheader);
            }
            return result;
        });
        // The responder is installed before the navigation finishes, so scripts run while
        // finishing the load already get the faked subheader.
        webView->finishNavigation();
    } else if (verb == "fail") {
        const std::string& domain = command.word(1, "domain");
        // The code must be an integer word; the domain is taken as written.
        webView->failNavigation(
            Error{domain, static_cast<long>(command.integer(2, "code")), "failed"});
    } else if (verb == "script-alert") {
        webView->runJavaScriptAlert(command.text(1));
    } else {
        NavigationAction action;
        action.url = command.word(1, "URL");
        // kind is cast straight to NavigationType and defaults to 0. The main-document URL
        // defaults to the action's own URL.
        action.type =
            static_cast<NavigationType>(command.size() > 2 ? command.integer(2, "kind") : 0);
        action.mainDocumentUrl = command.size() > 3 ? command.word(3, "main URL") : action.url;
        const auto decision = webView->sendNavigationAction(action);
        // An empty decision means the web view's delegate has not decided yet, and is reported as
        // "pending".
        return Value::dict({{"decision", !decision                                    ? "pending"
                                         : *decision == NavigationActionPolicy::Allow ? "allow"
                                                                                      : "cancel"}});
    }
    return {};
}

Value ScreenCommands::location(const CommandLine& command) {
    Platform& platform = host_.platform();
    auto* manager = dynamic_cast<HeadlessLocationManager*>(platform.locationManager().get());
    if (!manager) throw CommandError("location fakes the location service: only ulvo --headless");
    const std::string& what = command.word(1, "status, fix or error");
    if (what == "status") {
        // The status number is cast to AuthorizationStatus without a range check.
        manager->changeAuthorizationStatus(
            static_cast<AuthorizationStatus>(command.integer(2, "status")));
    } else if (what == "fix") {
        Location fix;
        fix.latitude = command.number(2, "latitude");
        fix.longitude = command.number(3, "longitude");
        // The fix is stamped with the platform clock, which is the fake clock under headless.
        // "delivered" reports what deliverFix returned.
        fix.timestamp = platform.clock().now();
        return Value::dict({{"delivered", manager->deliverFix(fix)}});
    } else if (what == "error") {
        const std::string& domain = command.word(2, "domain");
        manager->fail(Error{domain, static_cast<long>(command.integer(3, "code")), "error"});
    } else {
        throw CommandError("location status N | fix LAT LON | error DOMAIN CODE");
    }
    return {};
}

void ScreenCommands::share(const CommandLine& command) {
    std::shared_ptr<ShareSheet> sheet;
    for (const auto& presented : presentedControllers(host_.rootViewController())) {
        // Keeps the last ShareSheet in presentedControllers' order if more than one is presented.
        if (auto found = std::dynamic_pointer_cast<ShareSheet>(presented)) sheet = found;
    }
    if (!sheet) throw CommandError("no share sheet on screen");
    const std::string& channel = command.word(1, "channel (or cancel)");
    if (channel == "cancel") {
        host_.chooseShareChannel(sheet, std::nullopt, false);
    } else {
        host_.chooseShareChannel(sheet, channel,
                                 command.size() < 3 || command.word(2, "outcome") != "cancelled");
    }
}

void ScreenCommands::evaluate(const CommandLine& command, Reply reply,
                              const std::function<void(const std::string&)>& fail) {
    const auto webView = pageWebView(topPage(host_.rootViewController()));
    if (!webView) throw CommandError("no web view on screen");
    // The answer arrives from the evaluation callback, possibly later from the main queue;
    // HeadlessDriver::execute waits for it.
    webView->evaluateJavaScript(
        command.text(1), [reply, fail](const Value& result, const std::optional<Error>& error) {
            if (error) return fail(error->message);
            reply(Value::dict({{"result", result}}));
        });
}

Value ScreenCommands::requests() const {
    const auto* http = dynamic_cast<const RecordingHttpClient*>(&host_.platform().http());
    if (!http) throw CommandError("requests: only ulvo --headless records the app's requests");
    Array requests;
    for (const auto& entry : http->entries()) {
        Dictionary request{{"method", Value(entry.method)},
                           {"url", Value(entry.url)},
                           {"status", Value(static_cast<long long>(entry.status))}};
        if (entry.failed) request.emplace("failed", true);
        requests.push_back(Value(std::move(request)));
    }
    return Value::dict({{"requests", Value(std::move(requests))}});
}

}  // namespace ulvo
