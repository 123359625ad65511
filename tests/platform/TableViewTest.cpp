/*
 * Drives TableView headlessly through data sources that record what they are told. The tests cover
 * cells made only for visible rows and reused while scrolling, variable row heights, offset
 * clamping, user selection against programmatic deselection, pull-to-refresh, the snapshot made by
 * recordTableView, and deletions and moves that the data source may refuse. TableFixture builds a
 * 320x200 table with 50-point rows. It registers the "Cell" nib and sets the data source and
 * delegate before calling reloadData.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include "platform/headless/TableViewRecord.h"

namespace ulvo {
namespace {

// Rows "Row 0".."Row n-1" in one section; row 1 is twice as tall; records
// what the delegate hears.
class Rows : public TableViewDataSource, public TableViewDelegate {
  public:
    // The row count is fixed at construction; rows are numbered from 0 in section 0.
    explicit Rows(int count) : count_(count) {}

    int numberOfRowsInSection(TableView&, int) override { return count_; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& indexPath) override {
        // The cell may come back from the reuse pool, so its text is set again each time;
        // otherwise row 8 could show an earlier row's label.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        cell->textLabel().setText("Row " + std::to_string(indexPath.row));
        return cell;
    }
    // nullopt falls back to the table's rowHeight of 50, which is why contentHeight is 19 × 50 +
    // 100.
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        if (indexPath.row == 1) return 100.0;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        events.push_back("select " + std::to_string(indexPath.row));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        events.push_back("deselect " + std::to_string(indexPath.row));
    }

    int count_;
    std::vector<std::string> events;
};

struct TableFixture {
    explicit TableFixture(int rowCount) : rows(std::make_shared<Rows>(rowCount)) {
        table.setRowHeight(50);
        // dequeueReusableCellWithIdentifier("Cell") relies on this registration to make new cells.
        table.registerNib({"Cell", [] { return std::make_shared<TableViewCell>(); }}, "Cell");
        // The same Rows object serves as both data source and delegate, so its events list sees
        // the selection calls.
        table.setDataSource(this->rows);
        table.setDelegate(this->rows);
        table.reloadData();
    }
    std::vector<int> visibleRows() const {
        std::vector<int> result;
        for (const auto& indexPath : table.indexPathsForVisibleRows()) {
            result.push_back(indexPath.row);
        }
        return result;
    }

    std::shared_ptr<Rows> rows;
    // The 200-point viewport height is what decides how many rows are visible.
    TableView table{Rect{{0, 0}, {320, 200}}};
};

TEST(TableView, MakesCellsForVisibleRowsOnlyAndReusesThemWhileScrolling) {
    TableFixture fixture(20);
    TableView& table = fixture.table;
    EXPECT_EQ(table.numberOfRowsInSection(0), 20);
    EXPECT_EQ(table.heightOfRow({0, 1}), 100);
    // 20 rows: 19 at 50 plus row 1 at 100 gives 1050.
    EXPECT_EQ(table.contentHeight(), 19 * 50 + 100);
    // From 0 to 200, row 0 covers 0–50, row 1 covers 50–150 and row 2 covers 150–200.
    EXPECT_EQ(fixture.visibleRows(), (std::vector<int>{0, 1, 2}));  // 50 + 100 + 50
    EXPECT_EQ(table.cellsMade(), 3u);

    table.setContentOffset(400);
    // A row k ≥ 2 starts at 150 + (k − 2) × 50. The window 400–600 therefore holds rows 7 (400)
    // through 10 (550–600).
    EXPECT_EQ(fixture.visibleRows(), (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 8})->textLabel().text(), "Row 8");
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 0}));
    // Four rows are visible but only one new cell was made: 3 + 1 = 4.
    EXPECT_EQ(table.cellsMade(), 4u);  // three came back from the pool

    table.setContentOffset(5000);  // clamped to the end
    // The offset is clamped to 1050 − 200 = 850.
    EXPECT_EQ(table.contentOffset(), table.contentHeight() - 200);
    EXPECT_EQ(fixture.visibleRows().back(), 19);
}

TEST(TableView, UserSelectionMovesWhileProgrammaticDeselectionTellsNobody) {
    TableFixture fixture(5);
    TableView& table = fixture.table;
    table.selectRowByUser({0, 0});
    table.selectRowByUser({0, 2});
    // A user selection of another row first deselects the old one, and the delegate hears the
    // deselection before the new selection.
    EXPECT_EQ(fixture.rows->events,
              (std::vector<std::string>{"select 0", "deselect 0", "select 2"}));
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 0})->isSelected());
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 2})->isSelected());

    // Programmatic deselection clears the selection and the cell's state but tells the delegate
    // nothing, so events stay at three.
    table.deselectRowAtIndexPath({0, 2}, true);
    EXPECT_FALSE(table.indexPathForSelectedRow());
    EXPECT_TRUE(table.lastDeselectionWasAnimated());
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(fixture.rows->events.size(), 3u);

    // An out-of-range row is ignored and the selection stays empty.
    table.selectRowByUser({0, 9});  // no such row
    EXPECT_FALSE(table.indexPathForSelectedRow());
    table.selectRowByUser({0, 1});
    // reloadData drops the selection made just before.
    table.reloadData();
    EXPECT_FALSE(table.indexPathForSelectedRow());
}

TEST(TableView, PullToRefreshFiresOncePastTheTrigger) {
    TableFixture fixture(1);
    auto control = std::make_shared<RefreshControl>(60);
    int fired = 0;
    control->setAction([&fired] { ++fired; });
    fixture.table.setRefreshControl(control);
    // 59 is below the 60-point trigger, 60 fires, and 120 while still refreshing fires nothing.
    EXPECT_FALSE(control->pullAndRelease(59));
    EXPECT_TRUE(control->pullAndRelease(60));
    EXPECT_FALSE(control->pullAndRelease(120));  // already refreshing
    EXPECT_EQ(fired, 1);
    // The recorded state shows refreshing until endRefreshing is called.
    EXPECT_EQ(recordTableView(fixture.table)["refreshing"], Value(true));
    control->endRefreshing();
    EXPECT_EQ(recordTableView(fixture.table)["refreshing"], Value(false));
}

TEST(TableView, RecordShowsTheVisibleRows) {
    TableFixture fixture(10);
    // Changes made directly on a visible cell, such as its image name, appear in the record.
    fixture.table.cellForRowAtIndexPath({0, 0})->imageView()->setImageName("placeholder");
    fixture.table.selectRowByUser({0, 1});
    const Value record = recordTableView(fixture.table);
    EXPECT_EQ(record["rowCount"], Value(10));
    // The selection is recorded as a list of section and row.
    EXPECT_EQ(record["selected"], Value::list({0, 1}));
    // Only the three visible rows are recorded, as in the 0–200 layout above.
    ASSERT_EQ(record["rows"].size(), 3u);
    EXPECT_EQ(record["rows"][0u], Value::dict({{"section", 0},
                                               {"row", 0},
                                               {"text", "Row 0"},
                                               {"detailText", ""},
                                               {"image", "placeholder"},
                                               {"selected", false}}));
    EXPECT_EQ(record["rows"][1u]["selected"], Value(true));
}

// Named rows the user may delete and move, except those named "fixed";
// `keepDeleted` plays a data source that forgets to drop the row.
class EditableRows : public TableViewDataSource {
  public:
    // The row count follows `names`, so rows the data source keeps or drops decide what the table
    // shows.
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(names.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        cell->textLabel().setText(names[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    // Only rows named "fixed" are refused; moving reuses the same rule.
    bool canEditRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        return names[static_cast<std::size_t>(indexPath.row)] != "fixed";
    }
    bool canMoveRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        return canEditRowAtIndexPath(table, indexPath);
    }
    // Erases the name unless keepDeleted is set, then asks the table to delete the row. The
    // table's count still follows numberOfRowsInSection.
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle,
                            const IndexPath& indexPath) override {
        if (!keepDeleted) names.erase(names.begin() + indexPath.row);
        table.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
    }
    // to.row indexes the list after the erase, so moving row 2 to row 0 puts that name first.
    void moveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override {
        const std::string name = names[static_cast<std::size_t>(from.row)];
        names.erase(names.begin() + from.row);
        names.insert(names.begin() + to.row, name);
    }

    std::vector<std::string> names{"a", "fixed", "b", "c"};
    bool keepDeleted = false;
};

TEST(TableView, UserDeletesAndMovesOnlyWhatTheDataSourceAllows) {
    auto rows = std::make_shared<EditableRows>();
    TableView table(Rect{{0, 0}, {320, 500}});
    table.registerNib({"Cell", [] { return std::make_shared<TableViewCell>(); }}, "Cell");
    table.setDataSource(rows);
    table.reloadData();
    const auto shown = [&table] {
        std::vector<std::string> texts;
        for (const auto& indexPath : table.indexPathsForVisibleRows())
            texts.push_back(table.cellForRowAtIndexPath(indexPath)->textLabel().text());
        return texts;
    };

    // Row 1 is "fixed" and row 7 does not exist; both refusals return false.
    EXPECT_FALSE(table.deleteRowByUser({0, 1}));  // "fixed"
    EXPECT_FALSE(table.deleteRowByUser({0, 7}));
    table.selectRowByUser({0, 3});
    EXPECT_TRUE(table.deleteRowByUser({0, 0}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"fixed", "b", "c"}));
    // Deleting row 0 shifts the selected "c" from row 3 to row 2.
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 2}));  // "c" stays selected

    // Moves are refused outside editing mode.
    EXPECT_FALSE(table.moveRowByUser({0, 2}, {0, 1}));  // not in editing mode
    table.setEditing(true, true);
    EXPECT_FALSE(table.moveRowByUser({0, 0}, {0, 2}));  // "fixed"
    // With three rows the last valid target is row 2.
    EXPECT_FALSE(table.moveRowByUser({0, 2}, {0, 3}));  // past the last place
    // Moving "c" to the front gives c, fixed, b, and the selection follows "c" to row 0.
    EXPECT_TRUE(table.moveRowByUser({0, 2}, {0, 0}));
    EXPECT_EQ(rows->names, (std::vector<std::string>{"c", "fixed", "b"}));
    EXPECT_EQ(shown(), rows->names);
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 0}));
    EXPECT_EQ(recordTableView(table)["editing"], Value(true));

    rows->keepDeleted = true;  // the table follows the data source, not the request
    EXPECT_TRUE(table.deleteRowByUser({0, 2}));
    // The data source kept the row, so the table still reports 3 rows even though the delete was
    // reported as done.
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(shown(), rows->names);
}

}  // namespace
}  // namespace ulvo
