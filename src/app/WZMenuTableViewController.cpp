/*
 * Shows the menu model's entries as a single section of rows. viewDidLoad builds the table, copies
 * the titles from the shared manager's constArray into menuItems_, wraps them as the only section
 * of dataArray_, and then installs the controller as data source and delegate. Each cell reads its
 * title and image straight from constArray by row. A tap in section 0 is passed on to the weakly
 * held menu delegate.
 */
#include "app/WZMenuTableViewController.h"

#include <filesystem>

#include "platform/ui/Label.h"

namespace ulvo {

WZMenuTableViewController::WZMenuTableViewController(Platform& platform) : platform_(platform) {}

void WZMenuTableViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    backgroundColor_ = colors::kDarkGray;
    // The table takes the main screen bounds as they are at load time.
    tableView_ = std::make_shared<TableView>(platform_.windows().mainScreenBounds());
    tableView_->setBackgroundColor(colors::kDarkGray);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setContentInset(EdgeInsets{kTopInset, 0, 0, 0});
    // Cells come from this factory under kCellIdentifier, the same identifier
    // cellForRowAtIndexPath dequeues with.
    tableView_->registerNib({"UITableViewCell", [] { return std::make_shared<TableViewCell>(); }},
                            kCellIdentifier);

    // Both lists are cleared first, so a second viewDidLoad does not add a second section or
    // duplicate titles.
    dataArray_.clear();
    sharedManager_ = WZSharedManager::sharedManager(platform_);
    menuItems_.clear();
    // If constArray is not a list, menuItems_ stays empty and the table shows one section with
    // zero rows; an entry without a title gives an empty string.
    if (const Array* entries = sharedManager_->constArray().asArray()) {
        for (const Value& entry : *entries)
            menuItems_.push_back(entry["title"].stringOr(""));
    }
    dataArray_.push_back(menuItems_);

    // shared_from_this requires the controller to be owned by a shared_ptr when viewDidLoad runs.
    tableView_->setDataSource(
        std::static_pointer_cast<WZMenuTableViewController>(shared_from_this()));
    tableView_->setDelegate(
        std::static_pointer_cast<WZMenuTableViewController>(shared_from_this()));
    tableView_->reloadData();
}

int WZMenuTableViewController::numberOfSectionsInTableView(TableView&) {
    return static_cast<int>(dataArray_.size());
}

// An out-of-range section gives zero rows instead of indexing past dataArray_.
int WZMenuTableViewController::numberOfRowsInSection(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(dataArray_.size())) return 0;
    return static_cast<int>(dataArray_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<TableViewCell> WZMenuTableViewController::cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell->selectedBackgroundColor()) {
        // Set once, when the cell is made; a reused cell keeps them.
        cell->textLabel().setHighlightedTextColor(colors::kWhite);
        cell->setSelectedBackgroundColor(Color{218.0 / 255, 218.0 / 255, 218.0 / 255, 1});
    }
    // The font, the colours and the background image are set on every call, because a dequeued
    // cell may have been used for another row.
    cell->textLabel().setFont(Font::named(kFontName, kFontSize));
    cell->textLabel().setBackgroundColor(colors::kClear);
    cell->textLabel().setTextColor(colors::kWhite);
    // Rows alternate by parity: rows 0 and 2 get menuCellBackground2_44.png, and rows 1 and 3 get
    // menuCellBackground1_44.png.
    const bool even = indexPath.row % 2 == 0;
    cell->setBackgroundImage(TableViewCell::BackgroundImage{
        even ? "menuCellBackground2_44.png" : "menuCellBackground1_44.png", 0, 5});
    if (indexPath.section == 0) {
        // The row is read from constArray, not from menuItems_, so the model must still hold at
        // least as many entries as the rows counted at load.
        const Value entry = sharedManager_->constArray()[static_cast<std::size_t>(indexPath.row)];
        cell->textLabel().setText(entry["title"].stringOr(""));
        const std::string image = entry["image"].stringOr("");
        // The image view is touched only when a matching resource file exists.
        if (hasImageResource(image)) cell->imageView()->setImageName(image);
    }
    return cell;
}

void WZMenuTableViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    if (indexPath.section != 0) return;
    // If the delegate is gone, the tap is ignored; the section passed on is always 0.
    if (const auto delegate = delegate_.lock()) delegate->didSelectMenuItem(indexPath.row, 0);
}

// Looks in the resources' images folder for name.png first, then for the name as given; a
// filesystem error counts as not found.
bool WZMenuTableViewController::hasImageResource(const std::string& name) const {
    if (name.empty()) return false;
    std::error_code ec;
    const auto folder = BundleInfo::resourcesDirectory() / "images";
    return std::filesystem::exists(folder / (name + ".png"), ec) ||
           std::filesystem::exists(folder / name, ec);
}

}  // namespace ulvo
