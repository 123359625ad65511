/*
 * Builds plain values from a table view for printing and comparing. It holds one entry per visible
 * row that has a cell, a row total over every section, and the table's refresh, editing and
 * selection state.
 */
#include "platform/headless/TableViewRecord.h"

namespace ulvo {

Value recordTableView(const TableView& tableView) {
    Array rows;
    for (const auto& indexPath : tableView.indexPathsForVisibleRows()) {
        const auto cell = tableView.cellForRowAtIndexPath(indexPath);
        // A visible index path with no cell is left out of rows, though rowCount still counts it.
        if (!cell) continue;
        rows.push_back(Value::dict({
            {"section", indexPath.section},
            {"row", indexPath.row},
            {"text", cell->textLabel().text()},
            {"detailText", cell->detailTextLabel().text()},
            {"image", cell->imageView()->describe()},
            {"selected", cell->isSelected()},
        }));
    }
    int rowCount = 0;
    for (int section = 0; section < tableView.numberOfSections(); ++section) {
        rowCount += tableView.numberOfRowsInSection(section);
    }
    // refreshing is false when the table has no refresh control.
    Dictionary record{
        {"rowCount", rowCount},
        {"refreshing", tableView.refreshControl() && tableView.refreshControl()->isRefreshing()},
        {"rows", Value(std::move(rows))},
    };
    // editing and selected are added only when they hold, so a record without them means neither.
    if (tableView.isEditing()) record.emplace("editing", true);
    if (const auto selected = tableView.indexPathForSelectedRow()) {
        record.emplace("selected", Value::list({selected->section, selected->row}));
    }
    return Value(std::move(record));
}

Value recordListPage(const ViewController& page, const TableView& list) {
    return Value::dict({
        {"page", page.className()},
        {"title", page.title()},
        {"list", recordTableView(list)},
    });
}

}  // namespace ulvo
