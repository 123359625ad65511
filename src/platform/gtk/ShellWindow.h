// The application's window on the desktop: a GTK window showing the root
// controller's tree through a ScreenRenderer, re-synced after every event
// (coalesced to one sync per main-loop turn). Ctrl+R and F5 run the front
// page's pull-to-refresh; Escape closes an open menu. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Window.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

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

    // Closes the window as its close button would.
    void close();

    GtkWindow* gtkWindow() const { return window_; }
    ScreenRenderer& renderer() const { return *renderer_; }

  private:
    GtkWindow* window_ = nullptr;
    std::unique_ptr<ScreenRenderer> renderer_;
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
