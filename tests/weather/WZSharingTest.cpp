/*
 * Tests sharing from the weather web page. captureScreen takes a screenshot and lays a dark
 * overlay holding a reduced copy over the page; shareSomething presents a share sheet from the
 * side-menu container with text, the screenshot and the page address; finishing the sheet
 * dismisses it, removes the overlay and, for a completed share, shows a confirmation titled for
 * the channel.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ShareSheet.h"

namespace ulvo::test {
namespace {

class Sharing : public PageFixture {
  protected:
    // Returns null when nothing is presented or the presented controller is not a share sheet,
    // which lets the ASSERT_TRUE checks catch a missing sheet.
    std::shared_ptr<ShareSheet> share() {
        page->shareSomething();
        return std::dynamic_pointer_cast<ShareSheet>(container->presentedViewController());
    }
};

TEST_F(Sharing, OverlayShrinksTheScreenshotToHalfSizeAtTheTopCentre) {
    showLoadedPage();
    ASSERT_EQ(page->view()->frame().size, (Size{375, 667}));
    page->captureScreen();
    ASSERT_TRUE(page->shareImage());
    EXPECT_EQ(page->shareImage()->size, (Size{375, 667}));
    EXPECT_EQ(page->shareImage()->scale, 2);
    const auto& overlay = page->overlayView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(page->view()->subviews().back(), overlay);
    EXPECT_EQ(overlay->frame(), (Rect{{0, 0}, {375, 667}}));
    EXPECT_EQ(overlay->backgroundColor(), Color::darkGray());
    ASSERT_EQ(overlay->subviews().size(), 1u);
    const auto screenshot = std::dynamic_pointer_cast<ImageView>(overlay->subviews()[0]);
    ASSERT_TRUE(screenshot);
    // Half of 375 by 667, rounded down, is 187 by 333, and (375 - 187) / 2 = 94 centres it
    // horizontally with its top at 0.
    EXPECT_EQ(screenshot->frame(), (Rect{{94, 0}, {187, 333}}));
    EXPECT_EQ(screenshot->image()->name, page->shareImage()->name);
}

TEST_F(Sharing, SheetSharesNameScreenshotAndAddressWithoutThreeChannels) {
    showLoadedPage();
    const auto sheet = share();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->wasPresentedAnimated());
    ASSERT_EQ(sheet->items().size(), 3u);
    EXPECT_EQ(sheet->items()[0].kind, ShareItem::Kind::Text);
    EXPECT_EQ(sheet->items()[0].text, "Ulvo");
    EXPECT_EQ(sheet->items()[1].kind, ShareItem::Kind::Image);
    EXPECT_EQ(sheet->items()[2].kind, ShareItem::Kind::Url);
    EXPECT_EQ(sheet->items()[2].text, "http://ulvo.no?app=weatherapp");
    // These three channels are left out of the sheet.
    EXPECT_EQ(sheet->excludedChannels(),
              (std::vector<std::string>{sharechannel::kPrint, sharechannel::kAssignToContact,
                                        sharechannel::kWeibo}));
}

TEST_F(Sharing, CompletedSharesAreConfirmedByChannelAndTheOverlayGoes) {
    showLoadedPage();
    const struct {
        const char* channel;
        const char* title;
    } cases[] = {
        {sharechannel::kMail, "Mail sendt!"},
        {sharechannel::kTwitter, "Delt på twitter!"},
        {sharechannel::kFacebook, "Delt på facebook!"},
        {sharechannel::kMessage, "SMS sendt!"},
        {sharechannel::kCopy, ""},
    };
    // Each round shares again, so the overlay is back in place before every finish.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto sheet = share();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(page->overlayView()->superview());
        sheet->finish(std::string(c.channel), true);
        EXPECT_FALSE(container->presentedViewController());
        EXPECT_FALSE(page->overlayView()->superview());
        ASSERT_FALSE(alerts().visible().empty());
        const auto alert = alerts().visible().back();
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), "");
        EXPECT_EQ(alert->buttons(), (std::vector<std::string>{"ok"}));
        alerts().pressButton(0);
    }
}

TEST_F(Sharing, CancelShowsNothingAndRemovesTheOverlay) {
    showLoadedPage();
    // Not completed, with no channel and then with a channel named: neither shows an alert, and
    // the overlay still goes.
    share()->finish(std::nullopt, false);
    EXPECT_TRUE(alerts().shown().empty());
    EXPECT_FALSE(page->overlayView()->superview());
    share()->finish(std::string(sharechannel::kMail), false);
    EXPECT_TRUE(alerts().shown().empty());
}

TEST_F(Sharing, WithoutAScreenshotOnlyTheWordJaIsShared) {
    // Built directly with a zero-sized view, so the capture has nothing to draw and no image is
    // made.
    page = std::make_shared<WZWeatherWebViewController>(WZWeatherWebViewController::kPhoneNib,
                                                        tp.platform());
    page->view()->setFrame({});  // nothing to render
    navigation = NavigationController::create(page);
    container = SideMenuContainer::create(navigation, nullptr);
    const auto sheet = share();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(page->shareImage());
    // Without an image the sheet carries only one text item, not the usual three.
    ASSERT_EQ(sheet->items().size(), 1u);
    EXPECT_EQ(sheet->items()[0].text, "ja");
}

TEST_F(Sharing, TheLayoutShareButtonSharesToo) {
    showLoadedPage();
    // Item 0 is the share button.
    ASSERT_EQ(page->toolBar()->items().size(), 2u);  // share, then the favourite star
    page->toolBar()->items()[0]->tap();
    EXPECT_TRUE(std::dynamic_pointer_cast<ShareSheet>(container->presentedViewController()));
}

}  // namespace
}  // namespace ulvo::test
