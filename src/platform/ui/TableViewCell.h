// A row of a table view: a text, a detail text, an image and a selection
// state. Subclasses arrange these in their own layout and say how tall they
// need to be. Cells are made from a CellNib registered with the table under a
// reuse identifier, and reused for other rows as the table scrolls. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ulvo {

class TableViewCell {
  public:
    TableViewCell() = default;
    virtual ~TableViewCell() = default;
    TableViewCell(const TableViewCell&) = delete;
    TableViewCell& operator=(const TableViewCell&) = delete;

    Label& textLabel() { return textLabel_; }
    const Label& textLabel() const { return textLabel_; }
    Label& detailTextLabel() { return detailTextLabel_; }
    const Label& detailTextLabel() const { return detailTextLabel_; }
    // Shared, so that a download can find out whether the view still exists.
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    // Drawn behind the content (a row background image), and behind a
    // selected row's content.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view) { backgroundView_ = std::move(view); }
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view) {
        selectedBackground_ = std::move(view);
    }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    const Rect& bounds() const { return bounds_; }
    void setBounds(Rect bounds) { bounds_ = bounds; }

    // Called before the table hands the cell out again for another row.
    virtual void prepareForReuse() { selected_ = false; }
    // Lays the content out for the current bounds. Nothing to do by default.
    virtual void layoutIfNeeded() {}
    // The smallest height the content needs at the current width (the
    // compressed fitting height of the content).
    virtual double fittingHeight() const { return kDefaultHeight; }

    static constexpr double kDefaultHeight = 44;

  private:
    Label textLabel_;
    Label detailTextLabel_;
    std::shared_ptr<ImageView> imageView_ = std::make_shared<ImageView>();
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackground_;
    bool selected_ = false;
    std::string reuseIdentifier_;
    Rect bounds_{{0, 0}, {320, kDefaultHeight}};
};

}  // namespace ulvo
