// The in-app browser presented over a weather page, in its own navigation
// controller, with a "Lukk" button that closes it.
#pragma once

#include "weather/NewsWebViewer.h"

namespace ulvo {

class WZPopupWebViewController : public NewsWebViewer {
  public:
    static constexpr const char* kCloseTitle = "Lukk";

    using NewsWebViewer::NewsWebViewer;
    std::string className() const override { return "WZPopupWebViewController"; }

    void viewDidLoad() override;
    // Closes the browser, animated.
    void doneAction();
};

}  // namespace ulvo
