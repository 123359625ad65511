/*
 * Drives one weather page. It lays out a container and a bottom toolbar, creates the web view and
 * a progress bar under the navigation bar, and loads webURL_, taken from weatherConstants_ or
 * built from a location fix. Every navigation goes through decideNavigationPolicy with rules_, and
 * its follow-up is carried out here. The favourite star and the share button act on the current
 * page: a script reads the subheader to build favDict_, and sharing snapshots the web view behind
 * a temporary overlay. Most callbacks hold the controller weakly, so a closed page drops late
 * answers.
 */
#include "weather/WZWeatherWebViewController.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/ui/ShareSheet.h"
#include "tracking/WZTrackingManager.h"
#include "tracking/WebViewGlimr.h"
#include "weather/WZFavoriteViewController.h"
#include "weather/WZPageWebView.h"
#include "weather/WZPopupWebViewController.h"
#include "weather/WZSharedManager.h"

namespace ulvo {

namespace {

constexpr const char* kProductName = "Ulvo";

// The confirmation title for a completed share, by channel; empty for none.
std::string shareConfirmationTitle(const std::optional<std::string>& channel) {
    // Empty when no channel is reported or the channel is not one of the four listed; the
    // confirmation alert then has an empty title.
    if (!channel) return {};
    if (*channel == sharechannel::kMail) return "Mail sendt!";
    if (*channel == sharechannel::kTwitter) return "Delt på twitter!";
    if (*channel == sharechannel::kFacebook) return "Delt på facebook!";
    if (*channel == sharechannel::kMessage) return "SMS sendt!";
    return {};
}

}  // namespace

WZWeatherWebViewController::WZWeatherWebViewController(std::string nibName, Platform& platform)
    : nibName_(std::move(nibName)), platform_(platform) {}

WZWeatherWebViewController::~WZWeatherWebViewController() {
    if (!webView_) return;
    // Delegates are cleared first, so the web view cannot call back into this object while it is
    // being destroyed.
    detachPageWebView(*webView_);
    try {
        webView_->removeProgressObserver(progressObserver_.value_or(0));
    } catch (const WebViewException& exception) {
        Log::format("exception.name = {}", exception.name());
        Log::format("exception.reason = {}", exception.reason());
    }
}

void WZWeatherWebViewController::loadLayout() {
    const Rect bounds = view()->bounds();
    webViewContainer_ = std::make_shared<View>(bounds);
    view()->addSubview(webViewContainer_);
    const std::weak_ptr<WZWeatherWebViewController> weak = weakSelf<WZWeatherWebViewController>();
    auto shareButton = std::make_shared<Button>(kShareImage, Rect{{0, 0}, {44, 44}}, [weak] {
        if (const auto self = weak.lock()) self->shareSomething();
    });
    // The favourite star sits beside share; toggling is wired when it is set.
    auto star = std::make_shared<Button>(kFavoriteImage, Rect{{0, 0}, {44, 44}}, [] {});
    // The toolbar is 44 points high along the bottom edge: with bounds of 320 by 568 it spans y
    // 524 to 568.
    toolBar_ =
        std::make_shared<Toolbar>(Rect{{0, bounds.size.height - 44}, {bounds.size.width, 44}});
    toolBar_->setItems({std::make_shared<BarButtonItem>(std::move(shareButton)),
                        std::make_shared<BarButtonItem>(star)});
    view()->addSubview(toolBar_);
    // Goes through the virtual setFavoriteButton, which replaces the star's empty action with
    // toggleFavorite.
    setFavoriteButton(std::move(star));
}

void WZWeatherWebViewController::viewDidLoad() {
    // The layout must exist before the base class adds its bar items and before makePageWebView,
    // which needs webViewContainer_. Because webViewContainer_ is created here, webView_ is still
    // null when the star is set.
    loadLayout();
    WZViewController::viewDidLoad();
    const std::weak_ptr<WZWeatherWebViewController> weak = weakSelf<WZWeatherWebViewController>();

    // The weak self is the web view's delegate, so navigation and UI callbacks cannot keep the
    // controller alive.
    auto page = makePageWebView(platform_, *webViewContainer_, view()->bounds(), weak);
    webView_ = std::move(page.webView);
    fastScrollDelegate_ = std::move(page.fastScrollDelegate);
    progressObserver_ = webView_->addProgressObserver([weak](double progress) {
        if (const auto self = weak.lock()) self->updateProgress(progress);
    });

    progressView_ = std::make_shared<ProgressBar>(progressFrame(kProgressBarHeight));
    if (const auto navigation = navigationController()) {
        progressView_->setBackgroundColor(navigation->navigationBar().barTintColor());
    }
    progressView_->setProgressTintColor(Color::lightGray());
    progressView_->setProgress(0.3);
    if (const auto navigation = navigationController()) {
        // Hangs just under the bar.
        navigation->navigationBar().addSubview(progressView_);
    }

    navigationItem().setTitleImageName(kSiteLogoImage);
    // Like the platform, an item with a custom view keeps its own action.
    if (const auto& right = navigationItem().rightBarButtonItems(); !right.empty()) {
        right.front()->setAction([weak] {
            if (const auto self = weak.lock()) self->shareSomething();
        });
    }
    webView_->scrollView().setShowsHorizontalScrollIndicator(false);
    refresh();
    // The lists are in place before the load above reaches the policy: the
    // web view asks it from the main queue.
    rules_ = WZNavigationRules::forHosts(WZSiteHosts::fromBundle(platform_.bundle()));
    initialiseGlimrForWebView(*webView_, platform_);
}

void WZWeatherWebViewController::viewWillAppear(bool animated) {
    WZViewController::viewWillAppear(animated);
    // The page may have been added or removed elsewhere meanwhile.
    if (favoriteButton() && webView_) updateFavoriteButton();
    // Pull-to-refresh is installed once, on the first appearance after the web view exists.
    if (pullToRefresh_ || !webView_) return;
    const std::weak_ptr<WZWeatherWebViewController> weak = weakSelf<WZWeatherWebViewController>();
    pullToRefresh_ = installPullToRefresh(platform_, webView_->scrollView(), [weak] {
        if (const auto self = weak.lock()) self->refresh();
    });
}

void WZWeatherWebViewController::refresh() {
    // A URL already set, for example by a location fix, is kept; only an empty one falls back to
    // the configured "url".
    if (webURL_.empty()) webURL_ = weatherConstants_["url"].stringOr("");
    if (webURL_.empty() || !webView_) return;
    webView_->loadRequest(webURL_);
}

void WZWeatherWebViewController::refreshForWeatherConstants() {
    // Unlike refresh, this always replaces webURL_ and drops any location search URL.
    webURL_ = weatherConstants_["url"].stringOr("");
    refresh();
}

Rect WZWeatherWebViewController::progressFrame(double height) const {
    const auto navigation = navigationController();
    // Without a navigation controller, a bar of default screen width and standard height is
    // assumed.
    const Rect bar = navigation ? navigation->navigationBar().frame()
                                : Rect{{0, 0}, {kDefaultScreenSize.width, kNavigationBarHeight}};
    // The frame starts at the bar's bottom edge: a 320 by 44 bar gives origin (0, 44) and width
    // 320.
    return {{0, bar.size.height}, {bar.size.width, height}};
}

void WZWeatherWebViewController::updateProgress(double progress) {
    if (!progressView_) return;
    progressView_->setProgress(progress);
    // Progress above 0.9999 counts as finished. The hide waits kProgressHideDelay and holds a
    // strong reference, so the controller lives until it runs.
    if (progress > 0.9999) {
        const auto self = std::static_pointer_cast<WZWeatherWebViewController>(shared_from_this());
        platform_.mainQueue().postAfter(kProgressHideDelay, [self] {
            self->progressHeight_ = 0;
            // The end state of a half-second animation.
            self->progressView_->setFrame(self->progressFrame(0));
            self->progressView_->setAlpha(0);
        });
    } else {
        // Any lower value shows the bar again at full height and opacity.
        progressHeight_ = kProgressBarHeight;
        progressView_->setFrame(progressFrame(kProgressBarHeight));
        progressView_->setAlpha(1);
    }
}

void WZWeatherWebViewController::decidePolicyForNavigationAction(WebView& webView,
                                                                 const NavigationAction& action,
                                                                 DecisionHandler decisionHandler) {
    initialiseGlimrForWebView(webView, platform_);
    const NavigationOutcome outcome = decideNavigationPolicy(action, rules_);
    // A Load follow-up cancels this navigation and starts the rewritten URL in the same web view.
    if (outcome.then == NavigationFollowUp::Load) {
        Log::format("Will not load request: {}", action.url);
        webView.loadRequest(outcome.url);
    } else {
        Log::format("shouldStartLoadWithRequest url {}, type= {}", action.url,
                    static_cast<int>(action.type));
        // System leaves the application with the URL, Browser goes through
        // presentBrowserControllerWithURL, and None only reports the decision.
        if (outcome.then == NavigationFollowUp::System) {
            platform_.application().openURL(outcome.url);
        } else if (outcome.then == NavigationFollowUp::Browser) {
            presentBrowserControllerWithURL(outcome.url);
        }
    }
    // Each call answers the handler exactly once, after any follow-up has started.
    decisionHandler(outcome.decision);
}

bool WZWeatherWebViewController::isTopOfNavigationStack() const {
    const auto navigation = navigationController();
    return navigation && navigation->topViewController().get() == this;
}

void WZWeatherWebViewController::presentBrowserControllerWithURL(const std::string& url) {
    Log::format("presentBrowserControllerWithURL {}", url);
    // Home and in-list URLs load in this page's own web view instead of a browser.
    if (browserURLStaysInside(url, rules_.lists)) {
        if (webView_) webView_->loadRequest(url);
        return;
    }
    // A page covered by another does not present, and the URL is dropped. This check also ensures
    // navigationController() is non-null below.
    if (!isTopOfNavigationStack()) return;
    auto browser = std::make_shared<WZPopupWebViewController>(NewsWebViewer::kNibName, platform_);
    browser->setWebURL(url);
    navigationController()->presentViewController(NavigationController::create(browser), true);
}

void WZWeatherWebViewController::didFinishNavigation(WebView& webView) {
    webView.evaluateJavaScript(kTargetRemovalScript,
                               [](const Value&, const std::optional<Error>& error) {
                                   // The script's result is ignored; only an error is logged.
                                   if (error) Log::write(error->describe());
                               });
    platform_.application().setNetworkActivityIndicatorVisible(false);
    endRefreshing();
    // The ready listener is held weakly and is told after every finished load.
    if (const auto listener = appReadyListener_.lock()) listener->appReady();
    const auto tracking = WZTrackingManager::defaultManager(platform_);
    webView.evaluateJavaScript(kSubheaderScript, [tracking](const Value& result,
                                                            const std::optional<Error>&) {
        // No event is tracked when the page has no subheader to report as the city name.
        if (result.isAbsent() || result.isNull()) return;
        tracking->trackEventWithName(kWZTrackingManagerOpenWeatherForecastEvent,
                                     Value::dict({{"contentType", "web"}, {"cityName", result}}));
    });
    if (favoriteButton()) updateFavoriteButton();
}

void WZWeatherWebViewController::didFailNavigation(WebView& /*webView*/, const Error& error) {
    endRefreshing();
    // Only a timeout or a lost connection alerts the user; any other failure just ends the
    // refresh.
    if (error.code != urlerror::kTimedOut && error.code != urlerror::kNotConnectedToInternet) {
        return;
    }
    platform_.alerts().show(std::make_shared<Alert>(kNetworkErrorTitle, kNetworkErrorMessage,
                                                    std::vector<std::string>{"Ok"},
                                                    weakSelf<WZWeatherWebViewController>()));
}

void WZWeatherWebViewController::runJavaScriptAlertPanel(WebView& /*webView*/,
                                                         const std::string& message,
                                                         std::function<void()> completionHandler) {
    platform_.alerts().show(
        std::make_shared<Alert>(kProductName, message, std::vector<std::string>{"OK"}));
    // The page goes on at once, not when the alert is dismissed.
    completionHandler();
}

void WZWeatherWebViewController::endRefreshing() {
    if (!webView_) return;
    // The copy keeps the web view alive until the posted work runs on the main queue.
    const auto webView = webView_;
    platform_.mainQueue().post([webView] { webView->scrollView().endPullToRefresh(); });
}

void WZWeatherWebViewController::toggleSidePanel(const std::shared_ptr<ViewController>& panel,
                                                 bool trackOpening) {
    const auto container = sideMenuContainer();
    if (!container) return;
    // Tapping for the panel already shown returns to the front controller, so each button toggles
    // its panel.
    if (container->focusedController() == panel) {
        container->showViewController(container->frontViewController());
        return;
    }
    container->showViewController(panel);
    // Only opening the left menu is tracked: showLeftView passes true, showRightView false.
    if (trackOpening) {
        WZTrackingManager::defaultManager(platform_)->trackEventWithName(
            kWZTrackingManagerButtonPressedEvent,
            Value::dict({{"name", "Menu Button - Open Menu"}}));
    }
}

void WZWeatherWebViewController::showLeftView() {
    const auto container = sideMenuContainer();
    if (container) toggleSidePanel(container->leftViewController(), true);
}

void WZWeatherWebViewController::showRightView() {
    const auto container = sideMenuContainer();
    if (container) toggleSidePanel(container->rightViewController(), false);
}

void WZWeatherWebViewController::locationUpdate(const LocationFix& location) {
    // Six decimals each, joined by ';': 59.9 and 10.75 give "59.900000;10.750000", which is
    // appended to the search link.
    latlng_ = fmt::format("{:f};{:f}", location.latitude, location.longitude);
    if (!latlng_.empty())
        webURL_ = WZSharedManager::sharedManager(platform_)->searchLink() + latlng_;
    // webURL_ is no longer empty, so refresh loads the search URL.
    refresh();
}

void WZWeatherWebViewController::locationError(const Error& error) {
    Log::format("LocationError {}", error.describe());
}

void WZWeatherWebViewController::setFavoriteDict(
    std::function<void(WZWeatherWebViewController&)> then) {
    const std::weak_ptr<WZWeatherWebViewController> weak = weakSelf<WZWeatherWebViewController>();
    // The record combines the subheader with the current webURL_. then runs only after the record
    // is stored, and not at all once the controller is gone.
    auto build = [weak, then = std::move(then)](const std::optional<std::string>& subheader) {
        const auto self = weak.lock();
        if (!self) return;
        self->favDict_ = WZFavoriteViewController::recordForPage(subheader, self->webURL_);
        if (then) then(*self);
    };
    // Without a web view the record is built at once, with no subheader.
    if (!webView_) {
        build(std::nullopt);
        return;
    }
    webView_->evaluateJavaScript(
        kSubheaderScript,
        [build = std::move(build)](const Value& result, const std::optional<Error>&) {
            const std::string* text = result.asString();
            // A non-string result, including a failed script, counts as no subheader.
            build(text ? std::optional<std::string>(*text) : std::nullopt);
        });
}

void WZWeatherWebViewController::updateFavoriteButton() {
    // The store is asked once the record is built: the script answers later.
    setFavoriteDict([](WZWeatherWebViewController& self) {
        const auto& button = self.favoriteButton();
        if (!button) return;
        // Looks the record up in the shared favourite store; the active image marks a stored page.
        const bool known = WZFavoriteViewController::sharedWZFavoriteManager(self.platform_)
                               ->isFavorite(self.favDict_);
        button->setImageName(known ? kFavoriteActiveImage : kFavoriteImage);
    });
}

void WZWeatherWebViewController::toggleFavorite() {
    setFavoriteDict([](WZWeatherWebViewController& self) {
        const auto store = WZFavoriteViewController::sharedWZFavoriteManager(self.platform_);
        // known is read before the change, so the image set below shows the new state: a removed
        // favourite gets the plain image.
        const bool known = store->isFavorite(self.favDict_);
        if (known) {
            store->removeFavorite(self.favDict_);
        } else {
            store->addFavorite(self.favDict_);
        }
        if (const auto& button = self.favoriteButton()) {
            button->setImageName(known ? kFavoriteImage : kFavoriteActiveImage);
        }
    });
}

void WZWeatherWebViewController::setFavoriteButton(std::shared_ptr<Button> button) {
    // A null button clears the star without wiring anything.
    if (button) {
        const std::weak_ptr<WZWeatherWebViewController> weak =
            weakSelf<WZWeatherWebViewController>();
        button->setAction([weak] {
            if (const auto self = weak.lock()) self->toggleFavorite();
        });
    }
    WZViewController::setFavoriteButton(std::move(button));
    // Before viewDidLoad creates the web view, the image update waits for the first appearance or
    // a finished load.
    if (favoriteButton() && webView_) updateFavoriteButton();
}

void WZWeatherWebViewController::captureScreen() {
    // Without a web view shareImage_ keeps its previous value, and the overlay is added anyway.
    if (webView_) shareImage_ = webView_->snapshot(platform_.ui().screenScale());
    addOverlay();
}

void WZWeatherWebViewController::addOverlay() {
    const Size size = view()->bounds().size;
    const Rect whole{{0, 0}, size};
    overlayView_ = std::make_shared<View>(whole);
    overlayView_->setBackgroundColor(Color::darkGray());
    auto screenshot = std::make_shared<ImageView>(whole, shareImage_);
    overlayView_->addSubview(screenshot);
    view()->addSubview(overlayView_);
    // The end state of the 0.6 s animation: half size at the top centre.
    const double width = std::trunc(size.width / 2);
    const double height = std::trunc(size.height / 2);
    screenshot->setFrame({{std::trunc((size.width - width) / 2), 0}, {width, height}});
}

void WZWeatherWebViewController::removeOverlay() {
    if (overlayView_) overlayView_->removeFromSuperview();
}

void WZWeatherWebViewController::shareSomething() {
    captureScreen();
    std::vector<ShareItem> items;
    // With a snapshot the sheet offers the product name, the image and the page URL; without one
    // it offers only a fixed text.
    if (shareImage_) {
        items.push_back(ShareItem::ofText(kProductName));
        items.push_back(ShareItem::ofImage(*shareImage_));
        // A page that has not loaded yet has no address to share.
        if (const std::string url = webView_ ? webView_->url() : ""; !url.empty()) {
            items.push_back(ShareItem::ofUrl(url));
        }
    } else {
        items.push_back(ShareItem::ofText("ja"));
    }
    auto sheet = std::make_shared<ShareSheet>(std::move(items));
    sheet->setExcludedChannels(
        {sharechannel::kPrint, sharechannel::kAssignToContact, sharechannel::kWeibo});
    const std::weak_ptr<WZWeatherWebViewController> weak = weakSelf<WZWeatherWebViewController>();
    sheet->setCompletion([weak](const std::optional<std::string>& channel, bool completed) {
        const auto self = weak.lock();
        if (!self) return;
        // A confirmation appears only for a completed share; the overlay is removed either way.
        if (completed) {
            self->platform_.alerts().show(std::make_shared<Alert>(
                shareConfirmationTitle(channel), "", std::vector<std::string>{"ok"}));
        }
        self->removeOverlay();
    });
    // From the container that holds this page's stack (the side-menu
    // container); a page outside one presents from its stack or itself.
    std::shared_ptr<ViewController> presenter = sideMenuContainer();
    if (!presenter) presenter = navigationController();
    if (!presenter) presenter = shared_from_this();
    presenter->presentViewController(std::move(sheet), true);
}

}  // namespace ulvo
