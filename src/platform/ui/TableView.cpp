#include "platform/ui/TableView.h"

#include <algorithm>

namespace ulvo {

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
}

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

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData() {
    for (const auto& [indexPath, cell] : visible_)
        recycle(cell);
    visible_.clear();
    selected_.reset();
    rowHeights_.clear();
    const auto dataSource = dataSource_.lock();
    if (!dataSource) return;
    const auto delegate = delegate_.lock();
    const double fallback = rowHeight_ > 0            ? rowHeight_
                            : estimatedRowHeight_ > 0 ? estimatedRowHeight_
                                                      : TableViewCell::kDefaultHeight;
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
    contentOffset_ =
        std::clamp(contentOffset_, 0.0, std::max(0.0, contentHeight() - frame_.size.height));
    layoutVisibleRows();
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(rowHeights_[static_cast<std::size_t>(section)].size());
}

bool TableView::isValid(const IndexPath& indexPath) const {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

double TableView::heightOfRow(const IndexPath& indexPath) const {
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

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_ != indexPath) return;
    selected_.reset();
    lastDeselectAnimated_ = animated;
    if (const auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false);
}

bool TableView::canEditRow(const IndexPath& indexPath) {
    const auto dataSource = dataSource_.lock();
    return dataSource && isValid(indexPath) && dataSource->canEditRowAtIndexPath(*this, indexPath);
}

bool TableView::canMoveRow(const IndexPath& indexPath) {
    const auto dataSource = dataSource_.lock();
    return dataSource && isValid(indexPath) && dataSource->canMoveRowAtIndexPath(*this, indexPath);
}

bool TableView::deleteRowByUser(const IndexPath& indexPath) {
    if (!canEditRow(indexPath)) return false;
    dataSource_.lock()->commitDeleteRowAtIndexPath(*this, indexPath);
    reloadData();
    return true;
}

bool TableView::moveRowByUser(const IndexPath& from, const IndexPath& to) {
    if (!canMoveRow(from) || !isValid(to) || from.section != to.section) return false;
    if (from != to) dataSource_.lock()->moveRowAtIndexPath(*this, from, to);
    reloadData();
    return true;
}

}  // namespace ulvo
