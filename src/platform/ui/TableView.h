// A scrolling list of rows in sections, filled by a data source and reporting
// to a delegate, as the platform's table view does. Only the rows inside the
// visible area have cells; cells that scroll out go back to a pool per reuse
// identifier and come out again for the rows that scroll in. A refresh
// control may be attached for pull-to-refresh. Rows the data source lets
// edit can be deleted by the user, and in editing mode moved. Main thread
// only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewCell.h"

namespace ulvo {

class TableView;

// The control a row shows in editing mode.
enum class TableViewCellEditingStyle { None, Delete, Insert };

// How rows leave the table.
enum class TableViewRowAnimation { None, Fade, Automatic };

struct IndexPath {
    int section = 0;
    int row = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// What rows a table has and the cell of each.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // A cell for the row, usually from tableView.dequeueReusableCellWithIdentifier.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;

    // Editing: which rows the user may delete (or insert at) and move.
    virtual bool canEditRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return false;
    }
    // The user confirmed the row's editing control; the data source changes
    // its rows and tells the table (deleteRowsAtIndexPaths).
    virtual void commitEditingStyle(TableView& /*tableView*/, TableViewCellEditingStyle /*style*/,
                                    const IndexPath& /*indexPath*/) {}
    virtual bool canMoveRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return false;
    }
    // The user dropped a row at another place; the table shows it there
    // already and the data source follows.
    virtual void moveRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*from*/,
                                    const IndexPath& /*to*/) {}
};

// Row heights and what the user does with the rows.
class TableViewDelegate {
  public:
    virtual ~TableViewDelegate() = default;
    // Nullopt: the table's rowHeight.
    virtual std::optional<double> heightForRowAtIndexPath(TableView& /*tableView*/,
                                                          const IndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    virtual void didSelectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
    }
    // The user's selection of another row took the selection from this one.
    virtual void didDeselectRowAtIndexPath(TableView& /*tableView*/,
                                           const IndexPath& /*indexPath*/) {}
    // The control of an editable row.
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(
        TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
        return TableViewCellEditingStyle::Delete;
    }
};

// A cell layout with a name, registered with a table under a reuse
// identifier: the table makes cells from it.
struct CellNib {
    std::string name;
    std::function<std::shared_ptr<TableViewCell>()> instantiate;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class TableView {
  public:
    enum class SeparatorStyle { None, SingleLine };

    explicit TableView(Rect frame) : frame_(frame) {}
    TableView(const TableView&) = delete;
    TableView& operator=(const TableView&) = delete;

    // Neither is owned.
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Appearance.
    const Rect& frame() const { return frame_; }
    // Moves or resizes the table; the visible rows follow.
    void setFrame(Rect frame);
    // Whether the table follows its page's size in width and height.
    bool resizesWithPage() const { return resizesWithPage_; }
    void setResizesWithPage(bool resizes) { resizesWithPage_ = resizes; }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color) { backgroundColor_ = color; }
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style) { separatorStyle_ = style; }
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color color) { separatorColor_ = color; }
    // The height of rows the delegate gives none for; 0 means automatic.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets inset) { contentInset_ = inset; }

    // Cells.
    void registerNib(CellNib nib, const std::string& reuseIdentifier);
    // A pooled cell with this identifier, else a new one from the registered
    // nib; nullptr when nothing is registered under it.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // How many cells the registered nibs have made so far.
    std::size_t cellsMade() const { return cellsMade_; }

    // Asks the data source and delegate again for every row, drops the
    // selection and rebuilds the visible cells.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(rowHeights_.size()); }
    int numberOfRowsInSection(int section) const;
    // Heights as measured by the last reload.
    double heightOfRow(const IndexPath& indexPath) const;
    double contentHeight() const;

    // Scrolling: the top of the visible area within the content.
    double contentOffset() const { return contentOffset_; }
    void setContentOffset(double offset);
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The cell of a visible row; nullptr for rows off screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;

    // Selection. selectRowByUser is a touch: it takes the selection from the
    // row that had it (telling the delegate), selects the row and tells the
    // delegate. Programmatic deselection tells nobody.
    void selectRowByUser(const IndexPath& indexPath);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    bool lastDeselectionWasAnimated() const { return lastDeselectAnimated_; }

    // Editing mode: rows show their editing controls and may be moved.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    // Takes out rows the data source has already dropped; the rows below
    // move up. A count that then differs from the data source's reloads.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation);
    std::optional<TableViewRowAnimation> lastRowAnimation() const { return lastRowAnimation_; }

    // Whether the row offers delete, and whether it may be dragged, as a
    // screen asks before showing the controls.
    bool canDeleteRow(const IndexPath& indexPath);
    bool canMoveRow(const IndexPath& indexPath);
    // The user deletes a row (a swipe, or its delete control in editing
    // mode): only a row the data source lets edit, with the delete style.
    // Returns whether the data source was asked to commit.
    bool deleteRowByUser(const IndexPath& indexPath);
    // The user drags a row to another place: in editing mode, a movable row
    // to a place that exists. Returns whether the data source was told.
    bool moveRowByUser(const IndexPath& from, const IndexPath& to);

    // Pull-to-refresh.
    const std::shared_ptr<RefreshControl>& refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<RefreshControl> control) {
        refreshControl_ = std::move(control);
    }

  private:
    bool isValid(const IndexPath& indexPath) const;
    // Recycles the cells of rows no longer visible and asks for the new ones.
    void layoutVisibleRows();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    // Recycles every visible cell and asks for them again (rows moved).
    void relayoutAllRows();

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    Rect frame_;
    bool resizesWithPage_ = false;
    Color backgroundColor_{1, 1, 1, 1};
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    Color separatorColor_{0.78, 0.78, 0.8, 1};
    double rowHeight_ = TableViewCell::kDefaultHeight;
    double estimatedRowHeight_ = 0;
    bool scrollEnabled_ = true;
    EdgeInsets contentInset_;

    std::map<std::string, CellNib> nibs_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::size_t cellsMade_ = 0;

    std::vector<std::vector<double>> rowHeights_;  // per section, per row
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    double contentOffset_ = 0;
    std::optional<IndexPath> selected_;
    bool lastDeselectAnimated_ = false;
    bool editing_ = false;
    std::optional<TableViewRowAnimation> lastRowAnimation_;
    std::shared_ptr<RefreshControl> refreshControl_;
};

}  // namespace ulvo
