/*
 * Keeps one height per row per section in rowHeights_, measured by reloadData, and drives
 * everything else from them: contentHeight and the frame bound the scroll offset, the offset picks
 * the visible index paths, and layoutVisibleRows keeps exactly one cell per visible path. Cells
 * that leave go to a pool keyed by reuse identifier, from which dequeueReusableCellWithIdentifier
 * serves the data source. The selection is a stored index path that deletes and moves shift by
 * hand. Data source and delegate are held weakly and locked at each use, and methods that need the
 * data source stop when it is gone.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

namespace ulvo {

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
}

// layoutVisibleRows sizes only cells it newly asks for, so the cells already shown are resized
// here to the new width with their stored row heights.
void TableView::setFrame(Rect frame) {
    frame_ = frame;
    for (const auto& [indexPath, cell] : visible_) {
        cell->setBounds(Rect{{0, 0}, {frame_.size.width, heightOfRow(indexPath)}});
    }
    layoutVisibleRows();
}

void TableView::registerNib(CellNib nib, const std::string& reuseIdentifier) {
    nibs_.insert_or_assign(reuseIdentifier, std::move(nib));
}

// A pooled cell is reset with prepareForReuse and returned; only cells made fresh from a nib count
// in cellsMade_, and they take the table's width but keep the nib's own height.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
    if (auto pooled = pool_.find(identifier); pooled != pool_.end() && !pooled->second.empty()) {
        auto cell = std::move(pooled->second.back());
        pooled->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    const auto nib = nibs_.find(identifier);
    if (nib == nibs_.end() || !nib->second.instantiate) return nullptr;
    auto cell = nib->second.instantiate();
    if (!cell) return nullptr;
    ++cellsMade_;
    cell->setReuseIdentifier(identifier);
    cell->setBounds(Rect{{0, 0}, {frame_.size.width, cell->bounds().size.height}});
    return cell;
}

// A cell with an empty reuse identifier is not pooled and is dropped.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// Visible cells go to the pool first, so the data source can dequeue them again for the new rows.
void TableView::reloadData() {
    for (const auto& [indexPath, cell] : visible_)
        recycle(cell);
    visible_.clear();
    selected_.reset();
    rowHeights_.clear();
    const auto dataSource = dataSource_.lock();
    if (!dataSource) return;
    const auto delegate = delegate_.lock();
    // Fallback order: with rowHeight_ 0 and estimatedRowHeight_ 0, rows the delegate gives no
    // height take TableViewCell::kDefaultHeight.
    const double fallback = rowHeight_ > 0            ? rowHeight_
                            : estimatedRowHeight_ > 0 ? estimatedRowHeight_
                                                      : TableViewCell::kDefaultHeight;
    // Negative section or row counts from the data source count as zero.
    const int sections = std::max(0, dataSource->numberOfSectionsInTableView(*this));
    rowHeights_.resize(static_cast<std::size_t>(sections));
    for (int section = 0; section < sections; ++section) {
        const int rows = std::max(0, dataSource->numberOfRowsInSection(*this, section));
        auto& heights = rowHeights_[static_cast<std::size_t>(section)];
        heights.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            const auto height =
                delegate ? delegate->heightForRowAtIndexPath(*this, {section, row}) : std::nullopt;
            heights.push_back(height.value_or(fallback));
        }
    }
    // Keeps the offset within the new content: with 300 points of rows and a 200-point frame, an
    // offset of 250 becomes 100.
    contentOffset_ =
        std::clamp(contentOffset_, 0.0, std::max(0.0, contentHeight() - frame_.size.height));
    layoutVisibleRows();
}

int TableView::numberOfRowsInSection(int section) const {
    // A section out of range has no rows, which is how isValid rejects bad sections too.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(rowHeights_[static_cast<std::size_t>(section)].size());
}

bool TableView::isValid(const IndexPath& indexPath) const {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

double TableView::heightOfRow(const IndexPath& indexPath) const {
    // Invalid paths measure 0 rather than indexing out of range.
    if (!isValid(indexPath)) return 0;
    return rowHeights_[static_cast<std::size_t>(indexPath.section)]
                      [static_cast<std::size_t>(indexPath.row)];
}

double TableView::contentHeight() const {
    double height = 0;
    for (const auto& section : rowHeights_) {
        for (const double row : section)
            height += row;
    }
    return height;
}

void TableView::setContentOffset(double offset) {
    contentOffset_ = std::clamp(offset, 0.0, std::max(0.0, contentHeight() - frame_.size.height));
    layoutVisibleRows();
}

// Rows overlapping [offset, offset + frame height), in order. With three 44-point rows, offset 50
// and height 60, row 0 ends at 44 and is skipped, rows 1 and 2 start below 110 and are returned.
std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> rows;
    const double top = contentOffset_;
    const double bottom = contentOffset_ + frame_.size.height;
    double y = 0;
    for (int section = 0; section < numberOfSections(); ++section) {
        const auto& heights = rowHeights_[static_cast<std::size_t>(section)];
        for (int row = 0; row < static_cast<int>(heights.size()); ++row) {
            const double height = heights[static_cast<std::size_t>(row)];
            if (y >= bottom) return rows;
            if (y + height > top) rows.push_back({section, row});
            y += height;
        }
    }
    return rows;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    const auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

// Drops cells whose rows left the view, then asks the data source only for rows without a cell; a
// row whose cell comes back null stays empty and is asked for again at the next layout.
void TableView::layoutVisibleRows() {
    const auto rows = indexPathsForVisibleRows();
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (std::find(rows.begin(), rows.end(), it->first) == rows.end()) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    const auto dataSource = dataSource_.lock();
    if (!dataSource) return;
    for (const auto& indexPath : rows) {
        if (visible_.count(indexPath)) continue;
        auto cell = dataSource->cellForRowAtIndexPath(*this, indexPath);
        if (!cell) continue;
        cell->setBounds(Rect{{0, 0}, {frame_.size.width, heightOfRow(indexPath)}});
        cell->setSelected(selected_ == indexPath);
        visible_.emplace(indexPath, std::move(cell));
    }
}

// Invalid paths are ignored. The old row is deselected and reported before the new one is
// selected; touching the selected row again reports only a selection.
void TableView::selectRowByUser(const IndexPath& indexPath) {
    if (!isValid(indexPath)) return;
    const auto delegate = delegate_.lock();
    if (selected_ && *selected_ != indexPath) {
        const IndexPath previous = *selected_;
        selected_.reset();
        if (const auto cell = cellForRowAtIndexPath(previous)) cell->setSelected(false);
        if (delegate) delegate->didDeselectRowAtIndexPath(*this, previous);
    }
    selected_ = indexPath;
    if (const auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(true);
    if (delegate) delegate->didSelectRowAtIndexPath(*this, indexPath);
}

// Acts only on the selected row, and tells no delegate.
void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_ != indexPath) return;
    selected_.reset();
    lastDeselectAnimated_ = animated;
    if (const auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false);
}

// After rows shift, a path may stand for other content, so no cell is kept by its path: all are
// recycled and asked for again, and the offset is clamped because the content may have shrunk.
void TableView::relayoutAllRows() {
    for (const auto& [indexPath, cell] : visible_)
        recycle(cell);
    visible_.clear();
    contentOffset_ =
        std::clamp(contentOffset_, 0.0, std::max(0.0, contentHeight() - frame_.size.height));
    layoutVisibleRows();
}

void TableView::setEditing(bool editing, bool /*animated*/) {
    editing_ = editing;
}

// Invalid paths are skipped and duplicates removed (the descending sort makes them adjacent).
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
    lastRowAnimation_ = animation;
    std::vector<IndexPath> doomed;
    for (const auto& indexPath : indexPaths) {
        if (isValid(indexPath)) doomed.push_back(indexPath);
    }
    // From the bottom up, so the positions still to take out stay right.
    std::sort(doomed.rbegin(), doomed.rend());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (const auto& indexPath : doomed) {
        auto& heights = rowHeights_[static_cast<std::size_t>(indexPath.section)];
        heights.erase(heights.begin() + indexPath.row);
        // Rows above the selection move it up: with row 5 selected, deleting rows 7 and 2 of its
        // section leaves it unchanged, then at row 4.
        if (selected_ && selected_->section == indexPath.section) {
            if (selected_->row == indexPath.row) {
                selected_.reset();
            } else if (selected_->row > indexPath.row) {
                --selected_->row;
            }
        }
    }
    // Each section's remaining count must match the data source's; a mismatch, or no data source,
    // reloads instead, which with no data source leaves the table empty.
    const auto dataSource = dataSource_.lock();
    bool consistent = static_cast<bool>(dataSource);
    for (int section = 0; consistent && section < numberOfSections(); ++section) {
        consistent =
            dataSource->numberOfRowsInSection(*this, section) == numberOfRowsInSection(section);
    }
    if (!consistent) {
        reloadData();
        return;
    }
    relayoutAllRows();
}

// Without a delegate an editable row counts as having the delete style.
bool TableView::canDeleteRow(const IndexPath& indexPath) {
    const auto dataSource = dataSource_.lock();
    if (!dataSource || !isValid(indexPath)) return false;
    if (!dataSource->canEditRowAtIndexPath(*this, indexPath)) return false;
    const auto delegate = delegate_.lock();
    return !delegate || delegate->editingStyleForRowAtIndexPath(*this, indexPath) ==
                            TableViewCellEditingStyle::Delete;
}

bool TableView::canMoveRow(const IndexPath& indexPath) {
    const auto dataSource = dataSource_.lock();
    return dataSource && editing_ && isValid(indexPath) &&
           dataSource->canMoveRowAtIndexPath(*this, indexPath);
}

// The table removes nothing itself: the data source's commit is expected to drop the row and call
// deleteRowsAtIndexPaths.
bool TableView::deleteRowByUser(const IndexPath& indexPath) {
    if (!canDeleteRow(indexPath)) return false;
    dataSource_.lock()->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, indexPath);
    return true;
}

// Places: in a 5-row section a row moved within it can go to rows 0 to 4, since it is taken out
// first; into a 3-row section it can go to rows 0 to 3, 3 being after the last.
bool TableView::moveRowByUser(const IndexPath& from, const IndexPath& to) {
    if (!canMoveRow(from)) return false;
    if (to.section < 0 || to.section >= numberOfSections() || to.row < 0) return false;
    // Within its own section a row can go as far as the last place.
    const int places = numberOfRowsInSection(to.section) - (to.section == from.section ? 1 : 0);
    if (to.row > places) return false;
    const auto dataSource = dataSource_.lock();

    // The height moves with the row; erasing before inserting makes the target index count in the
    // shrunk section when both are the same section.
    auto& source = rowHeights_[static_cast<std::size_t>(from.section)];
    const double height = source[static_cast<std::size_t>(from.row)];
    source.erase(source.begin() + from.row);
    auto& target = rowHeights_[static_cast<std::size_t>(to.section)];
    target.insert(target.begin() + to.row, height);
    if (selected_ == from) selected_ = to;
    dataSource->moveRowAtIndexPath(*this, from, to);
    relayoutAllRows();
    return true;
}

}  // namespace ulvo
