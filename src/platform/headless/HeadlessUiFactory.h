// Headless web contexts and web views (see HeadlessWebView), and a list of
// the live web views for the headless driver and tests.
#pragma once

#include <memory>
#include <vector>

#include "platform/MainQueue.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/UiFactory.h"

namespace ulvo {

class HeadlessWebContext final : public WebContext {};

class HeadlessUiFactory final : public UiFactory {
  public:
    explicit HeadlessUiFactory(std::shared_ptr<MainQueue> mainQueue, double screenScale = 2)
        : mainQueue_(std::move(mainQueue)), scale_(screenScale) {}

    std::shared_ptr<WebContext> makeWebContext() override;
    std::shared_ptr<WebView> makeWebView(std::shared_ptr<WebContext> context, Rect frame) override;
    std::optional<double> screenScale() const override { return scale_; }

    // The web views made so far that are still alive, oldest first.
    std::vector<std::shared_ptr<HeadlessWebView>> webViews() const;

  private:
    std::shared_ptr<MainQueue> mainQueue_;
    double scale_;
    std::vector<std::weak_ptr<HeadlessWebView>> made_;
};

}  // namespace ulvo
