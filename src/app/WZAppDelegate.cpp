/*
 * Builds the application at launch and then routes the system's lifecycle calls, menu choices,
 * desktop commands and handed-over web pages to the pages it owns. didFinishLaunching has to run
 * first: it creates the tracking manager, the window, the navigation stack inside the side-menu
 * container and the location controller that the other methods reach through their fields, and the
 * lifecycle handlers check those fields for null. Pages other than the home page are built on
 * their first selection and then kept, so later selections reuse them with their state.
 * Configuration updates may arrive on any thread and are replayed on the main queue before they
 * touch the adapters.
 */
#include "app/WZAppDelegate.h"

#include "app/WZConfigurations.h"
#include "app/WZSearchIndexer.h"
#include "platform/Log.h"
#include "tracking/WZAnswerTrackingAdapter.h"
#include "tracking/WZSpringTrackingAdapter.h"
#include "tracking/WZXitiAdapter.h"
#include "weather/NewsWebViewer.h"
#include "weather/WZFavoriteViewController.h"
#include "weather/WZSharedManager.h"

namespace ulvo {

WZAppDelegate::WZAppDelegate(Platform& platform) : platform_(platform) {}

// The constructor is private and this wraps the object in a shared_ptr, which weak_from_this
// needs: the menu, the configuration, the pages and the desktop commands all get weak references
// to it.
std::shared_ptr<WZAppDelegate> WZAppDelegate::create(Platform& platform) {
    return std::shared_ptr<WZAppDelegate>(new WZAppDelegate(platform));
}

// The home page gets its entry from here at launch, and the selected page gets its entry on each
// menu selection.
Value WZAppDelegate::menuEntry(int item) const {
    return WZSharedManager::sharedManager(platform_)->constArray()[static_cast<std::size_t>(item)];
}

// The page reports finished navigations to this delegate through a weak reference, so it does not
// keep the delegate alive.
std::shared_ptr<WZMainWeatherViewController> WZAppDelegate::makeHomePage() {
    auto page = std::make_shared<WZMainWeatherViewController>(platform_);
    page->setAppReadyListener(weak_from_this());
    return page;
}

// Always returns true. The steps run in this order because later ones use fields that earlier ones
// set: the container needs navController_ and menu_, and customizeAppearance needs window_.
bool WZAppDelegate::didFinishLaunching() {
    platform_.crashReporting().start({kCrashReportingKit});
    // Also registers this object for configuration updates, so applySwitches finds configuration_
    // set by the time any update is applied.
    setupTracking();
    window_ = platform_.windows().makeWindow(platform_.windows().mainScreenBounds());

    menu_ = std::make_shared<WZMenuTableViewController>(platform_);
    menu_->setDelegate(weak_from_this());

    weatherViewController_ = makeHomePage();
    // The same entry that didSelectMenuItem applies when the weather item is chosen again.
    weatherViewController_->setWeatherConstantsDictionary(menuEntry(WZSharedManager::kWeatherItem));

    navController_ = NavigationController::create(weatherViewController_);
    navController_->navigationBar().setTintColor(colors::kWhite);
    revealController_ = SideMenuContainer::create(navController_, menu_);
    // Must come after makeWindow, because it sets the appearance on window_.
    customizeAppearance();
    window_->setRootViewController(revealController_);

    coreLocationController_ =
        WZCoreLocationController::create(platform_.locationManager(), platform_);
    // The delegate is set before requestLocation, so the first location result is delivered to the
    // home page.
    coreLocationController_->setDelegate(weatherViewController_);
    coreLocationController_->requestLocation();
    weatherViewController_->setCoreLocationController(coreLocationController_);

    window_->makeKeyAndVisible();
    WZSearchIndexer::indexApp(platform_.searchIndex(), platform_.bundle(),
                              platform_.systemVersion());
    return true;
}

// Each switch is read once, here; a switch that turns on later adds no adapter, because updates
// only remove adapters.
void WZAppDelegate::setupTracking() {
    configuration_ = WZConfigurations::currentConfig(platform_);
    // Registering before the switches are read means any load that lands after this point reaches
    // configurationManagerDidUpdateConfiguration.
    configuration_->setDelegate(weak_from_this());
    trackingManager_ = WZTrackingManager::defaultManager(platform_);
    if (configuration_->isAnswerEnabled()) {
        trackingManager_->addAdapter(std::make_shared<WZAnswerTrackingAdapter>());
    }
    if (configuration_->isTNSEnabled()) {
        // The user-agent source captures a plain pointer to the platform, which this delegate
        // already holds by reference, and asks for the default user agent each time it is called
        // rather than once.
        Platform* platform = &platform_;
        auto spring = std::make_shared<WZSpringTrackingAdapter>(
            [platform] { return platform->ui().defaultUserAgent(); }, platform_);
        // configureUserAgent runs before the adapter is added to the manager.
        spring->configureUserAgent();
        trackingManager_->addAdapter(spring);
    }
    if (configuration_->isXITIEnabled()) {
        trackingManager_->addAdapter(std::make_shared<WZXitiAdapter>(platform_));
    }
    if (configuration_->isGLIMREnabled()) {
        // The audience glue exists only when its switch was on at launch; applySwitches and
        // applicationDidBecomeActive test glimr_ for null before using it.
        glimr_ = WZGlimr::create(nullptr, platform_);
        glimr_->setTrackingManager(trackingManager_);
    }
}

// Gathers the bar tint, the title text attributes and the status bar style into one Appearance and
// hands it to the window; window_ must already exist.
void WZAppDelegate::customizeAppearance() {
    Appearance appearance;
    appearance.navigationBarTint = Color{18.0 / 255, 143.0 / 255, 204.0 / 255, 1};
    appearance.titleText =
        TitleTextAttributes{Color{245.0 / 255, 245.0 / 255, 245.0 / 255, 1}, Color{0, 0, 0, 0.8},
                            Point{0, 0}, "Helvetica-Bold", 22};
    appearance.statusBarStyle = StatusBarStyle::LightContent;
    window_->setAppearance(appearance);
}

void WZAppDelegate::configurationManagerDidUpdateConfiguration(WZConfigurationManager& manager) {
    const auto* configuration = dynamic_cast<const WZConfiguration*>(&manager);
    if (!configuration) return;  // not the application's configuration
    // The switches as this load left them, read now: a later section of the
    // same document may be applied before the main queue gets to them.
    const FeatureSwitches switches{configuration->isAnswerEnabled(), configuration->isTNSEnabled(),
                                   configuration->isXITIEnabled(), configuration->isGLIMREnabled()};
    // Called on the thread that applied the configuration, possibly while
    // the launch is still building the adapters and the audience glue on
    // the main thread: the update is applied there, after the launch.
    if (!platform_.mainQueue().isCurrentThread()) {
        std::weak_ptr<WZAppDelegate> weakSelf = weak_from_this();
        // The task keeps configuration as a raw pointer, but applySwitches only compares it with
        // configuration_.get() and never reads through it; weakSelf makes the task do nothing if
        // this delegate is gone by the time it runs.
        platform_.mainQueue().post([weakSelf, configuration, switches] {
            if (const auto self = weakSelf.lock()) self->applySwitches(configuration, switches);
        });
        return;
    }
    applySwitches(configuration, switches);
}

void WZAppDelegate::applySwitches(const WZConfiguration* changed, const FeatureSwitches& switches) {
    // Skips updates from any other store, and any that arrive before setupTracking has set
    // configuration_. Example: a load that leaves Answers.active false and XITI.active true
    // removes only the Answers adapter; the XITI adapter stays if it was added at launch, and an
    // adapter removed earlier is not added back.
    if (!configuration_ || changed != configuration_.get()) return;
    if (!switches.answers) {
        trackingManager_->removeAdapterWithIdentifier(WZAnswerTrackingAdapter::kAdapterIdentifier);
    }
    if (!switches.tns) {
        trackingManager_->removeAdapterWithIdentifier(WZSpringTrackingAdapter::kAdapterIdentifier);
    }
    if (!switches.xiti) trackingManager_->removeAdapterWithIdentifier(WZXitiAdapter::kIdentifier);
    // The audience glue is stopped, not released: glimr_ still points to it afterwards.
    if (!switches.glimr && glimr_) glimr_->stopCollectiong();
}

// Only section 0 selects a page. For other sections, and for item numbers outside the three cases,
// the stack is left as it is and the container is just told to show it.
void WZAppDelegate::didSelectMenuItem(int item, int section) {
    if (section == 0) {
        switch (item) {
            case WZSharedManager::kWeatherItem:
                // weatherViewController_ is set at launch, so this rebuilds the home page only if
                // it is null.
                if (!weatherViewController_) weatherViewController_ = makeHomePage();
                weatherViewController_->setWeatherConstantsDictionary(menuEntry(item));
                // Replacing the stack without animation discards any pages pushed on top; refresh
                // then reloads the home page for the entry just applied.
                navController_->setViewControllers({weatherViewController_}, false);
                weatherViewController_->refresh();
                break;
            case WZSharedManager::kFavoritesItem:
                // Built once on first selection, with the phone or tablet nib chosen by idiom, and
                // then kept; later selections reapply the entry and refresh the same page.
                if (!favoriteViewController_) {
                    favoriteViewController_ = std::make_shared<WZWeatherWebViewController>(
                        platform_.idiom() == UserInterfaceIdiom::Phone
                            ? WZWeatherWebViewController::kPhoneNib
                            : WZWeatherWebViewController::kTabletNib,
                        platform_);
                    favoriteViewController_->setAppReadyListener(weak_from_this());
                }
                favoriteViewController_->setWeatherConstantsDictionary(menuEntry(item));
                favoriteViewController_->refreshForWeatherConstants();
                // Unlike the weather and news cases, this replacement is animated.
                navController_->setViewControllers({favoriteViewController_}, true);
                break;
            case WZSharedManager::kNewsItem:
                // Built once; its bounds come from the window when one exists, otherwise from the
                // main screen.
                if (!feedsViewController_) {
                    feedsViewController_ = std::make_shared<ArticlesListeTableViewController>(
                        platform_.shared_from_this());
                    feedsViewController_->setUserInterfaceIdiom(platform_.idiom());
                    feedsViewController_->setViewBounds(
                        window_ ? window_->bounds() : platform_.windows().mainScreenBounds());
                    Platform* platform = &platform_;
                    // Each article URL opens in a new NewsWebViewer built from the news nib with
                    // the web view popup turned off; the factory captures a plain pointer to the
                    // platform.
                    feedsViewController_->setArticleViewerFactory(
                        [platform](const std::string& url) -> std::shared_ptr<ViewController> {
                            auto viewer =
                                std::make_shared<NewsWebViewer>(NewsWebViewer::kNibName, *platform);
                            viewer->setWebURL(url);
                            viewer->setUseWebViewPopup(false);
                            return viewer;
                        });
                }
                feedsViewController_->setWeatherConstantsDictionary(menuEntry(item));
                navController_->setViewControllers({feedsViewController_}, false);
                break;
            default:
                break;
        }
    }
    // Runs on every call, whatever the section or item.
    revealController_->showViewController(navController_);
}

// Significant-change monitoring stops here and restarts in applicationWillEnterForeground; the
// null checks let these handlers run before didFinishLaunching has built the controller and the
// manager.
void WZAppDelegate::applicationDidEnterBackground() {
    if (coreLocationController_) {
        coreLocationController_->locMgr().stopMonitoringSignificantLocationChanges();
    }
    if (trackingManager_) {
        trackingManager_->trackEventWithName(kWZTrackingManagerApplicationDidEnterBackground);
    }
}

// The command holds this delegate weakly, so triggering it after the delegate is gone does
// nothing.
std::vector<MenuCommand> WZAppDelegate::desktopMenuCommands() {
    const std::weak_ptr<WZAppDelegate> weak = weak_from_this();
    return {{"Mine favoritter", [weak] {
                 if (const auto self = weak.lock()) self->showFavoritesList();
             }}};
}

void WZAppDelegate::showFavoritesList() {
    // Does nothing before launch has built the navigation stack.
    if (!navController_) return;
    const auto list = WZFavoriteViewController::sharedWZFavoriteManager(platform_);
    // The list is the shared favourites page; the stack is replaced, with animation, only when
    // that page is not already on top, so repeating the command does not rebuild it.
    if (navController_->topViewController() != list) {
        navController_->setViewControllers({list}, true);
    }
    if (revealController_) revealController_->showViewController(navController_);
}

// The reverse of applicationDidEnterBackground: monitoring restarts and the foreground event is
// tracked before the home page is told.
void WZAppDelegate::applicationWillEnterForeground() {
    if (coreLocationController_) {
        coreLocationController_->locMgr().startMonitoringSignificantLocationChanges();
    }
    if (trackingManager_) {
        trackingManager_->trackEventWithName(kWZTrackingManagerApplicationDidEnterForeground);
    }
    // The home page re-reads the permission for its pin button.
    if (weatherViewController_) weatherViewController_->didEnterForeground();
}

void WZAppDelegate::applicationDidBecomeActive() {
    if (trackingManager_) {
        trackingManager_->trackEventWithName(kWZTrackingManagerApplicationDidBecomeActive);
    }
    // Audiences are fetched each time the app becomes active, as long as the audience glue exists.
    if (glimr_) glimr_->fetchAudiences();
}

void WZAppDelegate::applicationWillTerminate() {
    if (trackingManager_) {
        trackingManager_->trackEventWithName(kWZTrackingManagerApplicationWillTerminate);
    }
    // Gives the adapters time to hand the last event on.
    platform_.application().waitBeforeTermination(kTerminationWaitSeconds);
}

// Activities other than web browsing are accepted without any action. A web activity goes through
// the weather menu selection, which resets the stack to the home page and refreshes it, and then
// loads the activity's URL in the home page's web view if there is one; true is returned either
// way.
bool WZAppDelegate::continueUserActivity(const UserActivity& activity) {
    if (activity.activityType != kActivityTypeBrowsingWeb) return true;
    didSelectMenuItem(WZSharedManager::kWeatherItem, 0);
    if (weatherViewController_ && weatherViewController_->webView()) {
        weatherViewController_->webView()->loadRequest(activity.webpageURL);
    }
    return true;
}

}  // namespace ulvo
