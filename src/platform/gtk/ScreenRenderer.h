// Shows the page model in GTK widgets. The model has no change
// notifications, so the renderer re-syncs: after every event the shell hands
// to the model (a button, a web view's engine event, a task on the main
// queue, a timer) it walks the tree from the window's root controller and
// brings the widgets in step, making widgets for new model objects, updating
// the ones it has and dropping those whose object left the tree. Widgets are
// kept per model object, so a sync that finds nothing changed changes
// nothing on screen.
//
// What it renders: the side-menu container (the menu slides in from the
// left over the front page, its widgets made the first time it does; a
// click beside it closes it), navigation stacks
// (a bar with the menu or back button, the title image or title, the right
// items and any progress bar hung under it; the top page below), pages (the
// view tree laid out by frame, or the page's list), lists (the visible rows
// of the model's table with their cells; pull-to-refresh by pulling past the
// top; delete and move buttons while editing), controllers presented modally
// (over the whole window), share sheets and alerts (cards over a dimmed
// window). Each family has its renderer (ViewRenderer, NavigationRenderer,
// TableRenderer, CardRenderer) on one WidgetCache; this one walks the tree,
// renders the side-menu container and pages itself, and hands the rest on.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/CardRenderer.h"
#include "platform/gtk/NavigationRenderer.h"
#include "platform/gtk/TableRenderer.h"
#include "platform/gtk/ViewRenderer.h"
#include "platform/gtk/WidgetCache.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class GtkAlertPresenter;
class SideMenuContainer;

class ScreenRenderer {
  public:
    // `requestSync` asks for another sync soon (after a user action).
    ScreenRenderer(std::function<void()> requestSync, std::shared_ptr<GtkAlertPresenter> alerts);
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // The widget that shows everything; stable for the renderer's life.
    GtkWidget* root() const { return root_; }
    void sync(const std::shared_ptr<ViewController>& rootController, const Appearance& appearance);

    // The page in front: the top presented page, else the side menu's
    // front stack's top page.
    std::shared_ptr<ViewController> frontPage() const;
    // Runs the front page's pull-to-refresh, as a pull would (the refresh
    // shortcut). False when the page has none.
    bool refreshFrontPage();
    // Closes what is presented over the window (the top one): a share
    // sheet is cancelled, a page closes through its "Lukk" button, else is
    // dismissed. False when nothing is presented.
    bool closePresentedPage();
    // The first web view in the front page's view tree.
    std::shared_ptr<WebView> frontWebView() const;

    // The user's choice in an open share sheet (absent: cancel): the
    // channel shares the items, then the sheet closes with the outcome.
    void chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                            const std::optional<std::string>& channel) {
        cards_.chooseShareChannel(sheet, channel);
    }
    // Where the share sheet saves screenshots.
    void setShareFolder(std::filesystem::path folder) { cards_.setShareFolder(std::move(folder)); }

  private:
    GtkWidget* renderController(const std::shared_ptr<ViewController>& controller);
    GtkWidget* renderPresented(const std::shared_ptr<ViewController>& presented);
    GtkWidget* renderSideMenu(const std::shared_ptr<SideMenuContainer>& container);
    GtkWidget* renderMenuScrim(const std::shared_ptr<SideMenuContainer>& container);
    // The revealer of a side panel (`side`), out while it has the focus.
    GtkWidget* renderMenuPanel(const std::shared_ptr<SideMenuContainer>& container,
                               const std::shared_ptr<ViewController>& side, WidgetRole role,
                               bool left);
    GtkWidget* renderPage(const std::shared_ptr<ViewController>& page);

    std::function<void()> requestSync_;
    std::shared_ptr<GtkAlertPresenter> alerts_;
    GtkWidget* root_ = nullptr;
    WidgetCache cache_;
    ViewRenderer views_;
    NavigationRenderer navigation_;
    TableRenderer tables_;
    CardRenderer cards_;
    std::shared_ptr<ViewController> rootController_;
    Appearance appearance_;
    std::vector<std::shared_ptr<ViewController>> presented_;
};

}  // namespace ulvo
