// The side menu: the three entries of the menu model as a list; a selection
// is handed to the menu delegate (the application delegate), which decides
// what it opens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "weather/WZSharedManager.h"

namespace ulvo {

// Receives menu selections; the menu controller holds it only weakly.
class WZMenuDelegate {
  public:
    virtual ~WZMenuDelegate() = default;
    // item is the tapped row; the menu controller always passes 0 as section.
    virtual void didSelectMenuItem(int item, int section) = 0;
};

// Serves as its own table's data source and delegate through shared_from_this, so it must be owned
// by a shared_ptr before viewDidLoad.
class WZMenuTableViewController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate {
  public:
    // Identifier under which viewDidLoad registers the cell factory and cellForRowAtIndexPath
    // dequeues.
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kFontName = "Helvetica-Bold";
    static constexpr double kFontSize = 22;
    static constexpr double kRowHeight = 44;
    static constexpr double kTopInset = 22;

    explicit WZMenuTableViewController(Platform& platform);
    std::string className() const override { return "WZMenuTableViewController"; }

    void viewDidLoad() override;

    // TableViewDataSource
    int numberOfSectionsInTableView(TableView& tableView) override;
    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                         const IndexPath& indexPath) override;
    // TableViewDelegate
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

    // Stored weakly, so the caller must keep the delegate alive for taps to reach it.
    void setDelegate(std::weak_ptr<WZMenuDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::string>& menuItems() const { return menuItems_; }
    const std::vector<std::vector<std::string>>& dataArray() const { return dataArray_; }
    std::shared_ptr<TableView> tableView() const override { return tableView_; }
    const Color& backgroundColor() const { return backgroundColor_; }

  private:
    bool hasImageResource(const std::string& name) const;

    Platform& platform_;
    // Set in viewDidLoad; cells read titles and images from its constArray.
    std::shared_ptr<WZSharedManager> sharedManager_;
    // Titles copied at load; they are not refreshed if the model changes later.
    std::vector<std::string> menuItems_;
    // One inner list per section; after viewDidLoad it holds menuItems_ as its single section.
    std::vector<std::vector<std::string>> dataArray_;
    std::shared_ptr<TableView> tableView_;
    std::weak_ptr<WZMenuDelegate> delegate_;
    // Set to dark gray in viewDidLoad; before that it holds the default Color.
    Color backgroundColor_;
};

}  // namespace ulvo
