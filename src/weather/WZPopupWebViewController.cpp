/*
 * Adds a white close button on the left and turns the bar black when the browser sits in a
 * navigation controller. The button holds the browser weakly and never keeps it alive; doneAction
 * dismisses it animated.
 */
#include "weather/WZPopupWebViewController.h"

#include "platform/ui/NavigationController.h"

namespace ulvo {

void WZPopupWebViewController::viewDidLoad() {
    NewsWebViewer::viewDidLoad();
    const std::weak_ptr<WZPopupWebViewController> weak = weakSelf<WZPopupWebViewController>();
    auto close = BarButtonItem::withTitle(kCloseTitle, [weak] {
        if (const auto self = weak.lock()) self->doneAction();
    });
    close->setTintColor(Color::white());
    navigationItem().setLeftBarButtonItem(std::move(close));
    if (const auto navigation = navigationController()) {
        navigation->navigationBar().setBackgroundColor(Color::black());
    }
}

void WZPopupWebViewController::doneAction() {
    dismissViewController(true);
}

}  // namespace ulvo
