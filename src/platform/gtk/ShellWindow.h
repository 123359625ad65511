// The application's window on the desktop: a GTK window showing the root
// controller's tree through a ScreenRenderer, re-synced after every event
// (coalesced to one sync per main-loop turn). Ctrl+R and F5 run the front
// page's pull-to-refresh; Escape closes an open menu. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ApplicationDelegate.h"
#include "platform/ui/Window.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GSimpleActionGroup GSimpleActionGroup;

namespace ulvo {

class GtkAlertPresenter;
class ScreenRenderer;

class ShellWindow final : public Window {
  public:
    // `application` may be null (a plain toplevel, for tests).
    ShellWindow(Rect bounds, GtkApplication* application,
                std::shared_ptr<GtkAlertPresenter> alerts);
    ~ShellWindow() override;

    void setRootViewController(std::shared_ptr<ViewController> root) override;
    void makeKeyAndVisible() override;
    void setAppearance(const Appearance& appearance) override;

    // Brings the widgets in step with the model: now, or at the next idle.
    void syncNow();
    void requestSync();

    // The header bar's primary menu ("Hovedmeny"): one entry per command,
    // in order; none hides the menu button.
    void setPrimaryMenu(std::vector<MenuCommand> commands);
    static constexpr const char* kPrimaryMenuName = "Hovedmeny";

    // Closes the window as its close button would.
    void close();

    GtkWindow* gtkWindow() const { return window_; }
    ScreenRenderer& renderer() const { return *renderer_; }

  private:
    // A key the window takes for itself; false lets GTK have it.
    bool keyPressed(unsigned key, unsigned modifiers);
    bool closeMenu();
    void makeHeaderBar();

    GtkWindow* window_ = nullptr;
    std::unique_ptr<ScreenRenderer> renderer_;
    GtkWidget* menuButton_ = nullptr;
    GSimpleActionGroup* actions_ = nullptr;
    std::vector<MenuCommand> commands_;
    unsigned syncSource_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes shell windows; the shell hears of each new one.
class ShellWindowFactory final : public WindowFactory {
  public:
    ShellWindowFactory(GtkApplication* application, std::shared_ptr<GtkAlertPresenter> alerts,
                       std::function<void(const std::shared_ptr<ShellWindow>&)> made);
    std::shared_ptr<Window> makeWindow(Rect mainScreenBounds) override;
    // A phone-shaped window that fits the desktop's first monitor.
    Rect mainScreenBounds() const override;

  private:
    GtkApplication* application_;
    std::shared_ptr<GtkAlertPresenter> alerts_;
    std::function<void(const std::shared_ptr<ShellWindow>&)> made_;
};

}  // namespace ulvo
