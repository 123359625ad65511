// The application's root object: at launch it starts crash reporting, reads
// the configuration and builds the tracking adapters its switches allow,
// builds the window with the side menu, the home page and the menu, starts
// the location service and registers the app with the search index. Then it
// reacts to lifecycle changes, configuration updates, menu selections and
// web pages handed over by the system. Main thread only, except the
// configuration update (on whichever thread applied it).
#pragma once

#include <memory>

#include "app/WZConfiguration.h"
#include "app/WZMenuTableViewController.h"
#include "news/ArticlesListeTableViewController.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Platform.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/Window.h"
#include "tracking/WZGlimr.h"
#include "tracking/WZTrackingManager.h"
#include "weather/WZAppReadyListener.h"
#include "weather/WZCoreLocationController.h"
#include "weather/WZMainWeatherViewController.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo {

class WZAppDelegate final : public ApplicationDelegate,
                            public WZMenuDelegate,
                            public WZConfigurationManagerDelegate,
                            public WZAppReadyListener,
                            public std::enable_shared_from_this<WZAppDelegate> {
  public:
    static constexpr const char* kCrashReportingKit = "crash-reporting";
    static constexpr const char* kMainNib = "WZMainWeatherViewController";
    static constexpr double kTerminationWaitSeconds = 2;

    static std::shared_ptr<WZAppDelegate> create(Platform& platform);

    // ApplicationDelegate
    bool didFinishLaunching() override;
    void applicationWillResignActive() override {}
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    bool continueUserActivity(const UserActivity& activity) override;
    // "Mine favoritter": the favourites list.
    std::vector<MenuCommand> desktopMenuCommands() override;
    // Shows the favourites list as the front page, the menu closed.
    void showFavoritesList();

    void setupTracking();
    void customizeAppearance();
    // WZConfigurationManagerDelegate
    void configurationManagerDidUpdateConfiguration(WZConfigurationManager& manager) override;
    // WZMenuDelegate
    void didSelectMenuItem(int item, int section) override;
    // WZAppReadyListener: a page finished a navigation; nothing follows.
    void appReady() override {}

    const std::shared_ptr<Window>& window() const { return window_; }
    const std::shared_ptr<WZMenuTableViewController>& menuTableViewController() const {
        return menu_;
    }
    const std::shared_ptr<WZMainWeatherViewController>& weatherViewController() const {
        return weatherViewController_;
    }
    const std::shared_ptr<WZWeatherWebViewController>& favoriteViewController() const {
        return favoriteViewController_;
    }
    const std::shared_ptr<ArticlesListeTableViewController>& feedsViewController() const {
        return feedsViewController_;
    }
    const std::shared_ptr<NavigationController>& wzNavController() const { return navController_; }
    const std::shared_ptr<SideMenuContainer>& revealController() const { return revealController_; }
    const std::shared_ptr<WZCoreLocationController>& coreLocationController() const {
        return coreLocationController_;
    }
    const std::shared_ptr<WZTrackingManager>& trackingManager() const { return trackingManager_; }
    const std::shared_ptr<WZGlimr>& glimr() const { return glimr_; }

  private:
    // The four feature switches as one configuration update left them.
    struct FeatureSwitches {
        bool answers;
        bool tns;
        bool xiti;
        bool glimr;
    };

    explicit WZAppDelegate(Platform& platform);
    // Removes the adapters whose switch is off (and stops the audience
    // collection), when `changed` is the current configuration.
    void applySwitches(const WZConfiguration* changed, const FeatureSwitches& switches);
    Value menuEntry(int item) const;
    std::shared_ptr<WZMainWeatherViewController> makeHomePage();

    Platform& platform_;
    std::shared_ptr<WZConfiguration> configuration_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<WZMenuTableViewController> menu_;
    std::shared_ptr<WZMainWeatherViewController> weatherViewController_;
    std::shared_ptr<WZWeatherWebViewController> favoriteViewController_;
    std::shared_ptr<ArticlesListeTableViewController> feedsViewController_;
    std::shared_ptr<NavigationController> navController_;
    std::shared_ptr<SideMenuContainer> revealController_;
    std::shared_ptr<WZCoreLocationController> coreLocationController_;
    std::shared_ptr<WZTrackingManager> trackingManager_;
    std::shared_ptr<WZGlimr> glimr_;
};

}  // namespace ulvo
