// A row of the news list: the article image on the left, the title and the
// publication date beside it. Its layout is the "NewsFeedTableCell" nib: the
// image 100 x 75 points with 8-point margins, the title on as many lines as it
// needs, the date below it (wrapped when the row is narrow).
#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace ulvo {

class NewsFeedTableCell : public TableViewCell {
  public:
    static constexpr const char* kNibName = "NewsFeedTableCell";
    static constexpr const char* kReuseIdentifier = "NewsFeedTableCellID";

    NewsFeedTableCell();

    // The cell's nib (logs "nibName = NewsFeedTableCell").
    static CellNib nib();

    // The outlets: views of the cell, not owned by whoever asks.
    ImageView& articleImageView() { return *imageView(); }
    Label& titleLabel() { return textLabel(); }
    Label& dateLabel() { return detailTextLabel(); }

    double fittingHeight() const override;
};

}  // namespace ulvo
