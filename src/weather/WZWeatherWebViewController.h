// The page that shows one page of the weather site: a web view under the
// navigation bar with a thin load-progress bar, the navigation policy that
// keeps the site inside and sends the rest to the in-app browser or the
// system, pull-to-refresh, the after-load scripts, position fixes turned
// into the forecast for the device's position, and sharing. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Platform.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "weather/WZAppReadyListener.h"
#include "weather/WZCoreLocationControllerDelegate.h"
#include "weather/WZFastScrollDelegate.h"
#include "weather/WZNavigationPolicy.h"
#include "weather/WZViewController.h"

namespace ulvo {

class WZWeatherWebViewController : public WZViewController,
                                   public WebViewDelegate,
                                   public AlertDelegate,
                                   public WZCoreLocationControllerDelegate {
  public:
    // Screen layouts of plain weather pages, by device.
    static constexpr const char* kPhoneNib = "WZWeatherWebViewController_iPhone";
    static constexpr const char* kTabletNib = "WZWeatherWebViewController_iPad";
    static constexpr const char* kSiteLogoImage = "site_logo";
    static constexpr const char* kShareImage = "share";
    static constexpr const char* kFavoriteImage = "FavoriteStar.png";
    static constexpr const char* kFavoriteActiveImage = "FavoriteStarACTIVE.png";
    static constexpr double kProgressBarHeight = 2.0;
    static constexpr double kProgressHideDelay = 0.5;
    // Removes target="_blank" so such links navigate in place, through the policy.
    static constexpr const char* kTargetRemovalScript =
        "(function($){for(var i=0;i<$.length;++i){$[i].removeAttribute('target')}})"
        "(document.querySelectorAll('a[target=_blank]'))";
    static constexpr const char* kSubheaderScript =
        "document.getElementById('subheader').innerHTML";
    static constexpr const char* kNetworkErrorTitle = "Error";
    static constexpr const char* kNetworkErrorMessage =
        "please check your network connection or that you are not in airplane mode";

    WZWeatherWebViewController(std::string nibName, Platform& platform);
    ~WZWeatherWebViewController() override;
    std::string className() const override { return "WZWeatherWebViewController"; }
    const std::string& nibName() const { return nibName_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Loads webURL, taken from the menu item when empty.
    void refresh();
    // Takes webURL from the menu item (even when it has none), then refresh.
    void refreshForWeatherConstants();
    void updateProgress(double progress);
    // Loads `url` here when it belongs inside, else opens the in-app browser
    // over this page (only while this page is on top of its stack).
    void presentBrowserControllerWithURL(const std::string& url);
    // Ends the pull-to-refresh animation (posted to the main queue).
    void endRefreshing();
    void showLeftView() override;
    void showRightView();

    // WZCoreLocationControllerDelegate
    void locationUpdate(const LocationFix& location) override;
    void locationError(const Error& error) override;

    // The favourite record of the page: its subheader's place name and
    // webURL, built when the page's script answers; `then` runs after that
    // (not when the page is gone by then).
    void setFavoriteDict(std::function<void(WZWeatherWebViewController&)> then = {});
    // The star shows whether the shared favourites store knows the page.
    void updateFavoriteButton();
    // Adds the page to the shared favourites store, or removes it.
    void toggleFavorite();
    // The star, supplied by the screen layout when it has one: a tap
    // toggles the page's favourite.
    void setFavoriteButton(std::shared_ptr<Button> button) override;

    // Sharing: a screenshot and the page address through the share sheet.
    void shareSomething();
    void captureScreen();
    void addOverlay();
    void removeOverlay();

    // WebViewDelegate
    void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                         DecisionHandler decisionHandler) override;
    void didFinishNavigation(WebView& webView) override;
    void didFailNavigation(WebView& webView, const Error& error) override;
    void runJavaScriptAlertPanel(WebView& webView, const std::string& message,
                                 std::function<void()> completionHandler) override;

    // AlertDelegate: this page's alerts need no answer.
    void alertClickedButtonAtIndex(Alert& /*alert*/, int /*buttonIndex*/) override {}

    const std::string& webURL() const { return webURL_; }
    void setWebURL(std::string url) { webURL_ = std::move(url); }
    const std::string& latlng() const { return latlng_; }
    const Value& weatherConstantsDictionary() const { return weatherConstants_; }
    void setWeatherConstantsDictionary(Value item) { weatherConstants_ = std::move(item); }
    const Value& favDict() const { return favDict_; }
    void setFavDict(Value record) { favDict_ = std::move(record); }
    const std::optional<Image>& shareImage() const { return shareImage_; }
    const std::shared_ptr<WebView>& webView() const { return webView_; }
    const std::shared_ptr<View>& webViewContainer() const { return webViewContainer_; }
    const std::shared_ptr<Toolbar>& toolBar() const { return toolBar_; }
    const std::shared_ptr<View>& overlayView() const { return overlayView_; }
    const std::shared_ptr<View>& pullToRefresh() const { return pullToRefresh_; }
    const std::shared_ptr<ProgressBar>& progressView() const { return progressView_; }
    // The progress area's height constraint.
    double progressHeight() const { return progressHeight_; }
    const std::vector<std::string>& prefixesToAlwaysOpenInMain() const {
        return rules_.lists.prefixesToAlwaysOpenInMain;
    }
    const std::vector<std::string>& homeURLArray() const { return rules_.lists.homeURLArray; }
    const std::vector<std::string>& pagesExceptionsArray() const {
        return rules_.lists.pagesExceptionsArray;
    }
    const std::shared_ptr<WZFastScrollDelegate>& fastScrollDelegate() const {
        return fastScrollDelegate_;
    }
    void setAppReadyListener(std::weak_ptr<WZAppReadyListener> listener) {
        appReadyListener_ = std::move(listener);
    }

  protected:
    Platform& platform() const { return platform_; }

  private:
    // The objects the screen layout supplies: the web view's container and
    // the toolbar with the share button.
    void loadLayout();
    Rect progressFrame(double height) const;
    bool isTopOfNavigationStack() const;
    void toggleSidePanel(const std::shared_ptr<ViewController>& panel, bool trackOpening);

    const std::string nibName_;
    Platform& platform_;
    std::string webURL_;
    std::string latlng_;
    Value weatherConstants_;
    Value favDict_;
    std::optional<Image> shareImage_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<View> webViewContainer_;
    std::shared_ptr<Toolbar> toolBar_;
    std::shared_ptr<View> overlayView_;
    std::shared_ptr<View> pullToRefresh_;
    std::shared_ptr<ProgressBar> progressView_;
    double progressHeight_ = kProgressBarHeight;
    WZNavigationRules rules_;
    std::shared_ptr<WZFastScrollDelegate> fastScrollDelegate_;
    std::optional<WebView::ObserverId> progressObserver_;
    std::weak_ptr<WZAppReadyListener> appReadyListener_;
};

}  // namespace ulvo
