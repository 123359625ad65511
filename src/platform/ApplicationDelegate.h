// What the platform's application loop tells the application: launch,
// lifecycle changes and activities handed over by the system. The headless
// driver and the desktop shell both drive an ApplicationDelegate. Main
// thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ulvo {

// The activity type of a web page handed over by the system.
inline constexpr const char* kActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

// A command the application offers in a desktop window's primary menu.
struct MenuCommand {
    std::string title;
    std::function<void()> run;
};

struct UserActivity {
    std::string activityType;
    std::string webpageURL;
};

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching() = 0;
    virtual void applicationWillResignActive() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillTerminate() = 0;
    virtual bool continueUserActivity(const UserActivity& activity) = 0;
    // What a desktop lists in its window's primary menu, besides its own
    // entries; a phone has no such menu.
    virtual std::vector<MenuCommand> desktopMenuCommands() { return {}; }
};

}  // namespace ulvo
