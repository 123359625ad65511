// The desktop shell launched as the application launches it, for the launch
// benchmark until the `ulvo` executable takes its place: the window with the
// side menu and the weather page for the first menu entry (its "www." address
// rewritten, as at every launch). Prints "loaded URL" once the page has
// loaded, closes the window, and prints its peak resident memory as
// "peak-rss-kb N".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/gtk/DesktopShell.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuContainer.h"
#include "weather/WZSharedManager.h"
#include "weather/WZWeatherWebViewController.h"

namespace {

class LaunchApp : public ulvo::ApplicationDelegate,
                  public ulvo::WZAppReadyListener,
                  public std::enable_shared_from_this<LaunchApp> {
  public:
    explicit LaunchApp(ulvo::Platform& platform) : platform_(platform) {}

    bool didFinishLaunching() override {
        window_ = platform_.windows().makeWindow(platform_.windows().mainScreenBounds());
        page_ = std::make_shared<ulvo::WZWeatherWebViewController>(
            ulvo::WZWeatherWebViewController::kPhoneNib, platform_);
        page_->setAppReadyListener(weak_from_this());
        page_->setWeatherConstantsDictionary(
            ulvo::WZSharedManager::sharedManager(platform_)->constArray()[0]);
        container_ = ulvo::SideMenuContainer::create(ulvo::NavigationController::create(page_),
                                                     std::make_shared<ulvo::ViewController>());
        window_->setRootViewController(container_);
        window_->makeKeyAndVisible();
        return true;
    }
    void appReady() override {
        if (done_) return;
        done_ = true;
        std::printf("loaded %s\n", page_->webView()->url().c_str());
        std::fflush(stdout);
        if (auto shell = std::dynamic_pointer_cast<ulvo::ShellWindow>(window_)) shell->close();
    }
    void applicationWillResignActive() override {}
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationDidBecomeActive() override {}
    void applicationWillTerminate() override {}
    bool continueUserActivity(const ulvo::UserActivity&) override { return true; }

  private:
    ulvo::Platform& platform_;
    std::shared_ptr<ulvo::Window> window_;
    std::shared_ptr<ulvo::WZWeatherWebViewController> page_;
    std::shared_ptr<ulvo::SideMenuContainer> container_;
    bool done_ = false;
};

void printPeakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            std::printf("peak-rss-kb %ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    ulvo::DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--home" && i + 1 < argc) {
            options.home = argv[++i];
        } else if (argument == "--info-plist" && i + 1 < argc) {
            options.infoPlist = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --home DIR --info-plist PATH\n", argv[0]);
            return 2;
        }
    }
    const int status = ulvo::runDesktopShell(argc, argv, options, [](ulvo::Platform& platform) {
        return std::make_shared<LaunchApp>(platform);
    });
    printPeakMemory();
    return status;
}
