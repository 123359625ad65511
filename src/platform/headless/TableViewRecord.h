// What a table view shows, as a value the headless driver prints and tests
// read: the visible rows with their texts, image and selection, the number
// of rows, and whether pull-to-refresh is animating.
//
//   {"rowCount": 20, "refreshing": false, "selected": [0, 3] (when any),
//    "editing": true (when in editing mode),
//    "rows": [{"section": 0, "row": 0, "text": "...", "detailText": "...",
//              "image": "placeholder", "selected": false}, ...]}
#pragma once

#include "base/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

Value recordTableView(const TableView& tableView);

// A list page: {"page": class name, "title": navigation title, "list": the
// table's record}.
Value recordListPage(const ViewController& page, const TableView& list);

}  // namespace ulvo
