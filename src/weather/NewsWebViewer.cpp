/*
 * Runs the in-app browser screen. It builds its container and back and forward buttons, hosts a
 * page web view and reloads on pull-to-refresh. It decides each navigation: a link that matches
 * the app-store prefix taken from the bundle is opened by the system and cancelled here, and
 * everything else loads inside. The history buttons follow the web view's back and forward state
 * at the start and end of each navigation.
 */
#include "weather/NewsWebViewer.h"

#include "weather/WZNavigationPolicy.h"
#include "weather/WZPageWebView.h"
#include "weather/WZSiteHosts.h"

namespace ulvo {

NewsWebViewer::NewsWebViewer(std::string nibName, Platform& platform)
    : nibName_(std::move(nibName)),
      platform_(platform),
      appStorePrefix_(WZSiteHosts::fromBundle(platform.bundle()).appStorePrefix()) {}

NewsWebViewer::~NewsWebViewer() {
    // Detaches the page web view only if one was made, which happens in viewDidLoad.
    if (webView_) detachPageWebView(*webView_);
}

void NewsWebViewer::loadLayout() {
    webViewContainer_ = std::make_shared<View>(view()->bounds());
    view()->addSubview(webViewContainer_);
    // The button actions hold a weak reference, so the buttons do not keep the screen alive; after
    // the screen is destroyed a tap does nothing.
    const std::weak_ptr<NewsWebViewer> weak = weakSelf<NewsWebViewer>();
    backButton_ = std::make_shared<Button>(kBackImage, Rect{{0, 0}, {44, 44}}, [weak] {
        if (const auto self = weak.lock()) self->backButtonPressed();
    });
    forwardButton_ = std::make_shared<Button>(kForwardImage, Rect{{44, 0}, {44, 44}}, [weak] {
        if (const auto self = weak.lock()) self->forwardButtonPressed();
    });
    // Nothing to go back or forward to yet.
    backButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    // The toolbar is 88 points wide, exactly the two 44-point buttons placed side by side at x 0
    // and 44.
    webToolbar_ = std::make_shared<TransparentToolbar>(Rect{{0, 0}, {88, 44}});
    webToolbar_->setItems({std::make_shared<BarButtonItem>(backButton_),
                           std::make_shared<BarButtonItem>(forwardButton_)});
}

void NewsWebViewer::viewDidLoad() {
    // loadLayout must run first, because setupWebView needs webViewContainer_ and
    // updateHistoryButtons needs both buttons.
    loadLayout();
    ViewController::viewDidLoad();
    setupWebView();
    // The pull-to-refresh control is installed only once, even if the view loads again.
    if (!pullToRefresh_) {
        const std::weak_ptr<NewsWebViewer> weak = weakSelf<NewsWebViewer>();
        pullToRefresh_ = installPullToRefresh(platform_, webView_->scrollView(), [weak] {
            if (const auto self = weak.lock()) self->refresh();
        });
    }
    navigationItem().setRightBarButtonItems(
        {std::make_shared<BarButtonItem>(std::static_pointer_cast<View>(webToolbar_))});
}

void NewsWebViewer::setupWebView() {
    // The page web view is placed in the container and reports navigation back to this screen
    // through a weak reference.
    auto page =
        makePageWebView(platform_, *webViewContainer_, view()->bounds(), weakSelf<NewsWebViewer>());
    webView_ = std::move(page.webView);
    fastScrollDelegate_ = std::move(page.fastScrollDelegate);
}

void NewsWebViewer::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // webURL is loaded on every appearance, so returning to the screen shows webURL again rather
    // than the page the user had moved to.
    if (webURL_ && webView_) webView_->loadRequest(*webURL_);
}

void NewsWebViewer::refresh() {
    if (webView_) webView_->reload();
}

void NewsWebViewer::backButtonPressed() {
    if (webView_) webView_->goBack();
}

void NewsWebViewer::forwardButtonPressed() {
    if (webView_) webView_->goForward();
}

void NewsWebViewer::decidePolicyForNavigationAction(WebView& /*webView*/,
                                                    const NavigationAction& action,
                                                    DecisionHandler decisionHandler) {
    // Each navigation calls decisionHandler exactly once, on both paths.
    if (isAppStoreLinkForSystem(action.url, appStorePrefix_)) {
        platform_.application().openURL(action.url);
        decisionHandler(NavigationActionPolicy::Cancel);
        return;
    }
    decisionHandler(NavigationActionPolicy::Allow);
}

void NewsWebViewer::updateHistoryButtons(WebView& webView) {
    // backButton_ and forwardButton_ must exist here, which loadLayout ensures before the web view
    // exists.
    backButton_->setEnabled(webView.canGoBack());
    forwardButton_->setEnabled(webView.canGoForward());
}

void NewsWebViewer::didStartProvisionalNavigation(WebView& webView) {
    updateHistoryButtons(webView);
}

void NewsWebViewer::didFinishNavigation(WebView& webView) {
    updateHistoryButtons(webView);
    // Only the finish of a navigation hides the network activity indicator; this screen never
    // shows it.
    platform_.application().setNetworkActivityIndicatorVisible(false);
}

}  // namespace ulvo
