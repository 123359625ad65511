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
// left over the front page; a click beside it closes it), navigation stacks
// (a bar with the menu or back button, the title image or title, the right
// items and any progress bar hung under it; the top page below), pages (the
// view tree laid out by frame, or the page's list), lists (the visible rows
// of the model's table with their cells; pull-to-refresh by pulling past the
// top; delete and move buttons while editing), controllers presented modally
// (over the whole window), share sheets and alerts (cards over a dimmed
// window). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class GtkAlertPresenter;
class NavigationController;
class SideMenuContainer;
class Toolbar;
class ImageView;
class ProgressBar;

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
                            const std::optional<std::string>& channel);
    // Where the share sheet saves screenshots.
    void setShareFolder(std::filesystem::path folder) { shareFolder_ = std::move(folder); }

  private:
    struct Key {
        const void* object;
        int role;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>{}(key.object) * 31 + static_cast<std::size_t>(key.role);
        }
    };
    struct Entry {
        GtkWidget* widget = nullptr;
        std::shared_ptr<const void> model;  // keeps the key's address from being reused
        bool used = false;
    };

    // The cached widget for (object, role), made by `make` when missing.
    GtkWidget* widgetFor(const std::shared_ptr<const void>& model, const void* object, int role,
                         const std::function<GtkWidget*()>& make, bool* created = nullptr);

    GtkWidget* renderController(const std::shared_ptr<ViewController>& controller);
    GtkWidget* renderSideMenu(const std::shared_ptr<SideMenuContainer>& container);
    GtkWidget* renderNavigation(const std::shared_ptr<NavigationController>& navigation);
    GtkWidget* renderNavigationBar(const std::shared_ptr<NavigationController>& navigation);
    GtkWidget* renderPage(const std::shared_ptr<ViewController>& page);
    GtkWidget* renderView(const std::shared_ptr<View>& view);
    GtkWidget* renderButton(const std::shared_ptr<Button>& button);
    GtkWidget* renderBarItem(const std::shared_ptr<BarButtonItem>& item);
    GtkWidget* renderToolbar(const std::shared_ptr<Toolbar>& toolbar);
    GtkWidget* renderImageView(const std::shared_ptr<ImageView>& imageView);
    GtkWidget* renderProgress(const std::shared_ptr<ProgressBar>& progress);
    GtkWidget* renderTable(const std::shared_ptr<TableView>& table);
    GtkWidget* renderCell(const std::shared_ptr<TableView>& table,
                          const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath);
    // `content` under the pull-to-refresh spinner while `refreshing`.
    GtkWidget* withRefreshSpinner(const std::shared_ptr<const void>& model, GtkWidget* content,
                                  bool refreshing);
    GtkWidget* renderShareSheet(const std::shared_ptr<ShareSheet>& sheet);
    GtkWidget* renderAlert(const std::shared_ptr<Alert>& alert);
    std::function<void()> requestSync_;
    std::shared_ptr<GtkAlertPresenter> alerts_;
    GtkWidget* root_ = nullptr;
    std::unordered_map<Key, Entry, KeyHash> cache_;
    std::shared_ptr<ViewController> rootController_;
    Appearance appearance_;
    std::filesystem::path shareFolder_;
    std::vector<std::shared_ptr<ViewController>> presented_;
};

}  // namespace ulvo
