/*
 * Tests the home weather page's current-location pin against a headless location manager: whether
 * it is enabled for each authorization status, the refresh on a return to the foreground, loading
 * a GPS search for the next fix with one tracking event, the alert on denial and its settings
 * button, and stopping updates when the page is covered. launch wires the objects in start-up
 * order and clears tracked events, so each test sees only the events it causes.
 */
#include "weather/WZMainWeatherViewController.h"

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/headless/HeadlessLocationManager.h"

namespace ulvo::test {
namespace {

class HomePage : public PageFixture {
  protected:
    // The application's start-up: the location service with the home page
    // as its delegate, the page on screen in its stack and container.
    void launch(AuthorizationStatus status) {
        location = std::make_shared<HeadlessLocationManager>(tp.mainQueue(), status);
        tp.platform().setLocationManager(location);
        home = std::make_shared<WZMainWeatherViewController>(tp.platform());
        // Gives the page the first menu entry built by the shared manager.
        home->setWeatherConstantsDictionary(
            WZSharedManager::sharedManager(tp.platform())->constArray()[0]);
        service = WZCoreLocationController::create(location, tp.platform());
        // The service reports to the page, and the page keeps the service to start and stop
        // updates; both links are needed.
        service->setDelegate(home);
        home->setCoreLocationController(service);
        navigation = NavigationController::create(home);
        container = SideMenuContainer::create(navigation, std::make_shared<ViewController>());
        // Lets the queued start-up work run, so its events are in the log before they are cleared.
        tp.mainQueue().runUntilIdle();
        tracked->events.clear();
    }
    HeadlessWebView& homeWeb() { return static_cast<HeadlessWebView&>(*home->webView()); }
    // The pin is the last of the right bar items.
    void pressPin() { home->navigationItem().rightBarButtonItems().back()->tap(); }

    std::shared_ptr<HeadlessLocationManager> location;
    std::shared_ptr<WZMainWeatherViewController> home;
    std::shared_ptr<WZCoreLocationController> service;
};

TEST_F(HomePage, PinIsEnabledOnlyWhileAuthorised) {
    // Only the two authorized statuses enable the pin; every status gets the same image, 21 by 32
    // frame and place in the bar.
    const std::pair<AuthorizationStatus, bool> cases[] = {
        {AuthorizationStatus::NotDetermined, false},
        {AuthorizationStatus::Restricted, false},
        {AuthorizationStatus::Denied, false},
        {AuthorizationStatus::AuthorizedAlways, true},
        {AuthorizationStatus::AuthorizedWhenInUse, true},
    };
    for (const auto& [status, enabled] : cases) {
        // launch replaces every object each round, so no state carries over between statuses.
        launch(status);
        const auto& pin = home->currentLocationButton();
        ASSERT_TRUE(pin);
        EXPECT_EQ(pin->isEnabled(), enabled) << static_cast<int>(status);
        EXPECT_EQ(pin->imageName(), "icon_pin");
        EXPECT_EQ(pin->frame(), (Rect{{0, 0}, {21, 32}}));
        EXPECT_EQ(home->navigationItem().rightBarButtonItems().back()->customView(), pin);
    }
}

TEST_F(HomePage, PermissionGrantedInTheSettingsEnablesThePinOnTheReturnToTheForeground) {
    launch(AuthorizationStatus::NotDetermined);
    location->changeAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_FALSE(home->currentLocationButton()->isEnabled());  // still in the foreground
    // The page re-reads the status only when it returns to the foreground.
    home->didEnterForeground();
    EXPECT_TRUE(home->currentLocationButton()->isEnabled());

    location->changeAuthorizationStatus(AuthorizationStatus::Denied);
    home->didEnterForeground();
    EXPECT_FALSE(home->currentLocationButton()->isEnabled());
}

TEST_F(HomePage, PinWithPermissionLoadsTheForecastForTheNextFixAndTracksOnce) {
    launch(AuthorizationStatus::AuthorizedWhenInUse);
    // The fix that follows launch is used up and stops updates, so the pin has to start them
    // again.
    location->deliverFix({1, 1, 65, {}});  // the fix after launch
    tp.mainQueue().runUntilIdle();
    ASSERT_FALSE(location->isUpdatingLocation());

    pressPin();
    EXPECT_TRUE(location->isUpdatingLocation());
    const auto pressed = eventsNamed(kWZTrackingManagerButtonPressedEvent);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].properties, Value::dict({{"name", "Current Location Button"}}));

    // The next fix stops updates and loads a GPS search whose query is the coordinates with six
    // decimals, for example 59.9 as 59.900000.
    ASSERT_TRUE(location->deliverFix({59.9, 10.75, 65, {}}));
    EXPECT_FALSE(location->isUpdatingLocation());
    const std::string loaded = homeWeb().requestedLoads().back();
    EXPECT_TRUE(loaded.ends_with("q=59.900000;10.750000")) << loaded;
    EXPECT_NE(loaded.find("/search/gps/"), std::string::npos);
    EXPECT_TRUE(alerts().shown().empty());
}

TEST_F(HomePage, DeniedPinShowsTheAlertAndOnlyItsSecondButtonOpensTheSettings) {
    launch(AuthorizationStatus::AuthorizedWhenInUse);
    // The pin is not refreshed while in the foreground, so it stays enabled and the press reaches
    // the denied path: no updates, no tracking event, one alert.
    location->changeAuthorizationStatus(AuthorizationStatus::Denied);  // while in the foreground
    tracked->events.clear();
    pressPin();
    EXPECT_FALSE(location->isUpdatingLocation());
    EXPECT_TRUE(tracked->events.empty());
    ASSERT_EQ(alerts().visible().size(), 1u);
    const auto alert = alerts().visible().back();
    EXPECT_EQ(alert, home->localisationErrorAlert());
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(),
              "For å få tilgang til nye tjenester basert på hvor du er, må du gi tilgang til "
              "Ulvo-appen. Gå til Innstillinger, deretter Sted");
    EXPECT_EQ(alert->buttons(), (std::vector<std::string>{"OK", "Åpne Innstillinger"}));

    // OK opens nothing; a second press brings a fresh alert whose second button opens the settings
    // URL.
    ASSERT_TRUE(alerts().pressButton(0));
    EXPECT_TRUE(application().openedUrls().empty());
    pressPin();
    ASSERT_TRUE(alerts().pressButton(1));
    EXPECT_EQ(application().openedUrls(), std::vector<std::string>{kApplicationSettingsURL});
}

TEST_F(HomePage, NetworkErrorAlertNeverOpensTheSettings) {
    launch(AuthorizationStatus::Denied);
    pressPin();
    // A denied alert has been shown and dismissed before the network alert appears.
    alerts().pressButton(0);  // a denied alert is on record
    homeWeb().finishNavigation();
    homeWeb().failNavigation(
        Error{errordomain::kUrl, urlerror::kNotConnectedToInternet, "offline"});
    ASSERT_EQ(alerts().visible().size(), 1u);
    const auto networkAlert = alerts().visible().back();
    EXPECT_EQ(networkAlert->message(), WZWeatherWebViewController::kNetworkErrorMessage);
    // Button 1 on the network alert, then a press on button 0, must open nothing; only the
    // location alert leads to the settings.
    home->alertClickedButtonAtIndex(*networkAlert, 1);
    ASSERT_TRUE(alerts().pressButton(0));
    EXPECT_TRUE(application().openedUrls().empty());
}

TEST_F(HomePage, LeavingTheScreenStopsPositionUpdates) {
    launch(AuthorizationStatus::AuthorizedAlways);
    pressPin();
    ASSERT_TRUE(location->isUpdatingLocation());
    // Pushing another page over this one stops updates, and a later fix is no longer delivered.
    navigation->pushViewController(std::make_shared<ViewController>(), false);
    EXPECT_FALSE(location->isUpdatingLocation());
    EXPECT_FALSE(location->deliverFix({59.9, 10.75, 65, {}}));
}

}  // namespace
}  // namespace ulvo::test
