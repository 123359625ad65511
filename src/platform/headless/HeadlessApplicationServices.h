// The application's services with no system behind them: records the URLs
// handed to the system and the network activity indicator.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ApplicationServices.h"

namespace ulvo {

class HeadlessApplicationServices final : public ApplicationServices {
  public:
    bool openURL(const std::string& url) override {
        openedUrls_.push_back(url);
        return true;
    }
    void setNetworkActivityIndicatorVisible(bool visible) override { indicator_ = visible; }

    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    bool isNetworkActivityIndicatorVisible() const { return indicator_; }

  private:
    std::vector<std::string> openedUrls_;
    bool indicator_ = false;
};

}  // namespace ulvo
