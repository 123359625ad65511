// The in-app browser for pages outside the weather site: news articles
// (pushed) and links a weather page sends out (presented, see
// WZPopupWebViewController). Everything loads inside except app-store links
// that name an app, which go to the system. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "weather/TransparentToolbar.h"
#include "weather/WZFastScrollDelegate.h"

namespace ulvo {

class NewsWebViewer : public ViewController, public WebViewDelegate {
  public:
    static constexpr const char* kNibName = "NewsWebViewer";
    static constexpr const char* kBackImage = "browser_back";
    static constexpr const char* kForwardImage = "browser_forward";

    NewsWebViewer(std::string nibName, Platform& platform);
    ~NewsWebViewer() override;
    std::string className() const override { return "NewsWebViewer"; }

    void viewDidLoad() override;
    // Loads webURL each time the page comes on screen.
    void viewDidAppear(bool animated) override;
    void setupWebView();
    // Reloads the page shown (not webURL).
    void refresh();
    bool shouldAutorotateToInterfaceOrientation() const { return true; }
    void backButtonPressed();
    void forwardButtonPressed();

    // WebViewDelegate
    void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                         DecisionHandler decisionHandler) override;
    void didStartProvisionalNavigation(WebView& webView) override;
    void didFinishNavigation(WebView& webView) override;

    bool useWebViewPopup() const { return useWebViewPopup_; }
    void setUseWebViewPopup(bool popup) { useWebViewPopup_ = popup; }
    const std::optional<std::string>& webURL() const { return webURL_; }
    void setWebURL(std::optional<std::string> url) { webURL_ = std::move(url); }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    const std::shared_ptr<Button>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<WebView>& webView() const { return webView_; }
    const std::shared_ptr<View>& webViewContainer() const { return webViewContainer_; }
    const std::shared_ptr<TransparentToolbar>& webToolbar() const { return webToolbar_; }
    const std::shared_ptr<View>& pullToRefresh() const { return pullToRefresh_; }
    const std::shared_ptr<WZFastScrollDelegate>& fastScrollDelegate() const {
        return fastScrollDelegate_;
    }

  protected:
    Platform& platform() const { return platform_; }

  private:
    // The objects the screen layout supplies: the container, the toolbar and
    // its two buttons.
    void loadLayout();
    void updateHistoryButtons(WebView& webView);

    const std::string nibName_;
    Platform& platform_;
    bool useWebViewPopup_ = false;
    std::optional<std::string> webURL_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Button> forwardButton_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<View> webViewContainer_;
    std::shared_ptr<TransparentToolbar> webToolbar_;
    std::shared_ptr<View> pullToRefresh_;
    std::shared_ptr<WZFastScrollDelegate> fastScrollDelegate_;
    std::string appStorePrefix_;
};

}  // namespace ulvo
