// A weather page in its navigation controller inside the side-menu
// container, on a test platform, with the headless web view, alerts and
// application services at hand and every tracking event recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessApplicationServices.h"
#include "platform/headless/HeadlessWebView.h"
#include "support/TestPlatform.h"
#include "tracking/WZTrackingManager.h"
#include "weather/WZSharedManager.h"
#include "weather/WZWeatherWebViewController.h"

namespace ulvo::test {

struct TrackedEvent {
    std::string name;
    Value properties;
};

class RecordingAdapter : public WZTrackingAdapter {
  public:
    void trackEventWithName(const std::string& name, const Value& properties) override {
        events.push_back({name, properties});
    }
    std::string adapterIdentifier() const override { return "RecordingAdapter"; }
    std::vector<TrackedEvent> events;
};

inline HeadlessAlertPresenter& headlessAlerts(Platform& platform) {
    return static_cast<HeadlessAlertPresenter&>(platform.alerts());
}

inline HeadlessApplicationServices& headlessApplication(Platform& platform) {
    return static_cast<HeadlessApplicationServices&>(platform.application());
}

class PageFixture : public ::testing::Test {
  protected:
    explicit PageFixture(const Value& infoOverrides = {}) : tp(infoOverrides) {
        WZTrackingManager::defaultManager(tp.platform())->addAdapter(tracked);
    }

    // Builds the page for menu entry `item` and puts it on screen.
    void showPage(int item = WZSharedManager::kWeatherItem) {
        page = std::make_shared<WZWeatherWebViewController>(WZWeatherWebViewController::kPhoneNib,
                                                            tp.platform());
        page->setWeatherConstantsDictionary(WZSharedManager::sharedManager(tp.platform())
                                                ->constArray()[static_cast<std::size_t>(item)]);
        navigation = NavigationController::create(page);
        menu = std::make_shared<ViewController>();
        container = SideMenuContainer::create(navigation, menu);
    }

    // Shows the page and lets its first load through the policy.
    void showLoadedPage() {
        showPage();
        tp.mainQueue().runUntilIdle();
        web().finishNavigation();
        tp.mainQueue().runUntilIdle();
    }

    HeadlessWebView& web() { return static_cast<HeadlessWebView&>(*page->webView()); }
    HeadlessAlertPresenter& alerts() { return headlessAlerts(tp.platform()); }
    HeadlessApplicationServices& application() { return headlessApplication(tp.platform()); }

    std::vector<TrackedEvent> eventsNamed(const std::string& name) const {
        std::vector<TrackedEvent> found;
        for (const auto& event : tracked->events) {
            if (event.name == name) found.push_back(event);
        }
        return found;
    }

    LogCapture quiet;  // keeps the pages' log lines out of the test output
    TestPlatform tp;
    std::shared_ptr<RecordingAdapter> tracked = std::make_shared<RecordingAdapter>();
    std::shared_ptr<WZWeatherWebViewController> page;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<ViewController> menu;
    std::shared_ptr<SideMenuContainer> container;
};

}  // namespace ulvo::test
