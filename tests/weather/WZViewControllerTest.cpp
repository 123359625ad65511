/*
 * Tests WZViewController's navigation bar inside a side-menu container, where a menu button
 * appears only when the container has a menu, and tests WZLabel's wrap width after a bounds
 * change.
 */
#include "weather/WZViewController.h"

#include <gtest/gtest.h>

#include "weather/WZLabel.h"

namespace ulvo {
namespace {

// Supplies one right item, so the tests can check that the base class keeps it whether or not it
// adds a menu button.
class PageWithStar : public WZViewController {
  public:
    std::vector<std::shared_ptr<BarButtonItem>> createNavigationBarItems() override {
        return {std::make_shared<BarButtonItem>(std::make_shared<Button>("star"))};
    }
};

TEST(WZViewController, MenuButtonTogglesTheMenuInsideAContainerWithAMenu) {
    auto page = std::make_shared<PageWithStar>();
    auto menu = std::make_shared<ViewController>();
    auto front = NavigationController::create(page);
    auto container = SideMenuContainer::create(front, menu);
    // Creating the container has already loaded the page's view and set up its bar.
    ASSERT_TRUE(page->isViewLoaded());
    const auto left = page->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->customView()->imageName(), "reveal_menu_icon_portrait");
    EXPECT_EQ(left->customView()->frame(), (Rect{{0, 0}, {50, 34}}));
    EXPECT_EQ(page->navigationItem().rightBarButtonItems().size(), 1u);

    EXPECT_FALSE(container->isMenuOpen());
    left->tap();
    EXPECT_TRUE(container->isMenuOpen());
    // A second tap closes the menu, and focus returns to the front navigation controller.
    left->tap();
    EXPECT_FALSE(container->isMenuOpen());
    EXPECT_EQ(container->focusedController(), front);
}

TEST(WZViewController, NoMenuButtonWithoutAMenuButRightItemsStay) {
    auto page = std::make_shared<PageWithStar>();
    // A null menu gives no menu button, while the page's own right item stays.
    auto container = SideMenuContainer::create(NavigationController::create(page), nullptr);
    EXPECT_FALSE(page->navigationItem().leftBarButtonItem());
    EXPECT_EQ(page->navigationItem().rightBarButtonItems().size(), 1u);
    EXPECT_EQ(container->type(), 0u);
}

TEST(WZLabel, OnlyAnUnlimitedLabelWrapsAtItsNewWidth) {
    // Only a line count of 0 takes the new width as its preferred wrap width and asks for one
    // constraint update; 1 and 3 leave both at 0.
    for (const int lines : {0, 1, 3}) {
        WZLabel label;
        label.setNumberOfLines(lines);
        label.setBounds({{0, 0}, {240, 60}});
        EXPECT_EQ(label.bounds().size.width, 240);
        EXPECT_EQ(label.preferredMaxLayoutWidth(), lines == 0 ? 240 : 0) << lines;
        EXPECT_EQ(label.constraintUpdateRequests(), lines == 0 ? 1 : 0) << lines;
    }
}

}  // namespace
}  // namespace ulvo
