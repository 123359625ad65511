// Renders lists: the visible rows of the model's table with their cells (a
// background image or the selected colour, a thumbnail, the text and detail
// labels), selection by click, pull-to-refresh by pulling past the top, and
// the move and delete buttons of a row while the list is edited. Main thread
// only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/TableView.h"

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class Label;
class ViewRenderer;
class WidgetCache;
enum class WidgetRole;

class TableRenderer {
  public:
    // `requestSync` asks for another sync soon (after a user action).
    TableRenderer(WidgetCache& cache, ViewRenderer& views, std::function<void()> requestSync);

    GtkWidget* render(const std::shared_ptr<TableView>& table);

  private:
    // What an edit button of a row does.
    enum class RowAction { MoveUp, MoveDown, Delete };

    GtkWidget* renderScrolledWindow(const std::shared_ptr<TableView>& table, GtkWidget* content);
    // Brings the table's frame and offset and the rows' room in step with
    // the scrolled window.
    void fitToWindow(TableView& table, GtkWidget* scrolled, GtkWidget* content);
    GtkWidget* renderCell(const std::shared_ptr<TableView>& table,
                          const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath);
    GtkWidget* renderCellOverlay(const std::shared_ptr<TableView>& table,
                                 const std::shared_ptr<TableViewCell>& cell,
                                 const IndexPath& indexPath);
    GtkWidget* renderCellBackground(const std::shared_ptr<TableViewCell>& cell);
    GtkWidget* renderCellLabel(const std::shared_ptr<TableViewCell>& cell, const Label& model,
                               WidgetRole role);
    GtkWidget* renderThumbnail(const std::shared_ptr<TableViewCell>& cell, int rowHeight);
    GtkWidget* renderEditButtons(const std::shared_ptr<TableViewCell>& cell, GtkWidget* row);
    // Runs `action` on the row the cell widget `row` shows now.
    void perform(RowAction action, GtkWidget* row);

    WidgetCache& cache_;
    ViewRenderer& views_;
    std::function<void()> requestSync_;
};

}  // namespace ulvo
