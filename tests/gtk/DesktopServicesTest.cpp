// The desktop's services that need no page: the GLib main queue, location
// from the settings page, coordinates as people type them, the frame layout
// rules, the share channels.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "DesktopFixture.h"
#include "platform/BundleInfo.h"
#include "platform/gtk/DesktopLocationManager.h"
#include "platform/gtk/FrameBox.h"
#include "platform/gtk/GtkApplicationServices.h"
#include "platform/gtk/LogWatch.h"
#include "platform/gtk/SettingsPage.h"
#include "platform/gtk/ShareChannels.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/WebKitUserAgent.h"
#include "platform/gtk/WidgetQuery.h"
#include "platform/headless/HeadlessMainQueue.h"

namespace ulvo::test {

namespace {

TEST(GlibMainQueueTest, TasksRunInOrderAndTimersWhenDue) {
    GlibMainQueue queue;
    std::vector<int> ran;
    // Due at 50 ms, so it runs after both immediate tasks.
    queue.postAfter(0.05, [&] { ran.push_back(3); });
    queue.post([&] {
        ran.push_back(1);
        // Posted while task 1 runs, and run after it: ran ends as 1, 2, 3.
        queue.post([&] { ran.push_back(2); });
    });
    const auto cancelled = queue.postAfter(0.01, [&] { ran.push_back(-1); });
    // Cancelled before it is due, so -1 never appears.
    queue.cancel(cancelled);
    int hooks = 0;
    queue.setAfterTasksHook([&] { ++hooks; });
    EXPECT_TRUE(queue.isCurrentThread());
    ASSERT_TRUE(GlibMainQueue::iterateUntil([&] { return ran.size() == 3; }, 5));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // The after-tasks hook must have run at least twice while the three tasks ran.
    EXPECT_GE(hooks, 2);
}

TEST(GlibMainQueueTest, HeldWorkWaitsAndShutdownDropsIt) {
    GlibMainQueue queue;
    int ran = 0;
    queue.hold();
    queue.post([&] { ++ran; });
    // Even a zero-delay timer waits while the queue is held.
    queue.postAfter(0, [&] { ++ran; });
    // The condition is never true, so the loop runs the full 0.1 s and gives held work every
    // chance to run.
    GlibMainQueue::iterateUntil([] { return false; }, 0.1);
    EXPECT_EQ(ran, 0);
    queue.release();
    ASSERT_TRUE(GlibMainQueue::iterateUntil([&] { return ran == 2; }, 5));

    auto page = std::make_shared<int>(7);
    queue.postAfter(10, [page] {});
    queue.post([page] {});
    queue.shutdown();
    // Shutdown drops both queued closures, so their copies of `page` are gone and the count is
    // back to 1.
    EXPECT_EQ(page.use_count(), 1) << "queued work holds nothing after shutdown";
    queue.post([&] { ++ran; });
    GlibMainQueue::iterateUntil([] { return false; }, 0.1);
    // Work posted after shutdown never runs: ran stays 2.
    EXPECT_EQ(ran, 2);
}

TEST(GlibMainQueueTest, PostsFromOtherThreadsAllArrive) {
    GlibMainQueue queue;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    bool onMain = true;
    // Four threads post 250 tasks each, 1000 in all.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                queue.post([&] {
                    // Every task must run on the queue's own thread. onMain is written only there,
                    // so a plain bool does.
                    onMain = onMain && queue.isCurrentThread();
                    ++ran;
                });
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(GlibMainQueue::iterateUntil([&] { return ran == 1000; }, 10));
    EXPECT_TRUE(onMain);
}

// Records each status and fix, and the manager that sent it, so a test can check that callbacks
// name the right manager.
class RecordingLocationDelegate : public LocationManagerDelegate {
  public:
    void didChangeAuthorizationStatus(LocationManager& manager,
                                      AuthorizationStatus status) override {
        statuses.push_back(status);
        lastManager = &manager;
    }
    void didUpdateToLocation(LocationManager& manager, const Location& location,
                             const std::optional<Location>&) override {
        fixes.push_back(location);
        lastManager = &manager;
    }
    void didFailWithError(LocationManager&, const Error&) override {}
    std::vector<AuthorizationStatus> statuses;
    std::vector<Location> fixes;
    LocationManager* lastManager = nullptr;
};

TEST(SettingsLocationManagerTest, NotDeterminedUntilAPositionIsSetThenFixesFromIt) {
    TestPlatform tp;
    SettingsLocationManager manager(tp.mainQueue(), tp.defaults());
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    manager.setDelegate(delegate);
    // The first status arrives through the main queue, so the queue is drained before the check.
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(delegate->statuses, std::vector{AuthorizationStatus::NotDetermined});
    EXPECT_EQ(delegate->lastManager, &manager) << "callbacks name this manager";
    manager.requestWhenInUseAuthorization();
    manager.startUpdatingLocation();
    tp.mainQueue().runUntilIdle();
    // With no stored position there is nothing to report, even after the request and the start of
    // updates.
    EXPECT_TRUE(delegate->fixes.empty());
    EXPECT_EQ(manager.authorizationStatus(), AuthorizationStatus::NotDetermined);

    Location oslo;
    oslo.latitude = 59.9;
    oslo.longitude = 10.75;
    storeSettingsPosition(tp.defaults(), oslo);
    // positionChanged reports at once: the checks follow with no drain of the queue.
    manager.positionChanged();
    EXPECT_EQ(delegate->statuses.back(), AuthorizationStatus::AuthorizedWhenInUse);
    ASSERT_EQ(delegate->fixes.size(), 1u) << "updates were running";
    EXPECT_DOUBLE_EQ(delegate->fixes[0].latitude, 59.9);
    manager.stopUpdatingLocation();
    manager.startUpdatingLocation();
    // Stopping and starting again sends a fresh fix from the stored position, giving 2.
    tp.mainQueue().runUntilIdle();
    EXPECT_EQ(delegate->fixes.size(), 2u);

    // A new run starts authorised; forgetting the position undoes it.
    SettingsLocationManager relaunched(tp.mainQueue(), tp.defaults());
    // A new manager reads the stored position from the defaults and starts authorised.
    EXPECT_EQ(relaunched.authorizationStatus(), AuthorizationStatus::AuthorizedWhenInUse);
    storeSettingsPosition(tp.defaults(), std::nullopt);
    manager.positionChanged();
    EXPECT_EQ(manager.authorizationStatus(), AuthorizationStatus::NotDetermined);
}

TEST(SettingsPageTest, CoordinatesAsPeopleTypeThem) {
    // A decimal comma, blanks around the number and a leading plus are accepted. Empty text,
    // letters, two points and "nan" give no value.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"59.9", 59.9},     {" 10,75 ", 10.75},    {"-33.5", -33.5},        {"+5", 5.0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"nan", std::nullopt},
        {"12 ", 12.0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseCoordinate(text), expected) << '"' << text << '"';
    }
    TestPlatform tp;
    tp.defaults().setObject(Value(120.0), kDesktopLatitudeKey);
    tp.defaults().setObject(Value(10.0), kDesktopLongitudeKey);
    // A latitude of 120 is beyond what a latitude can be, so no position is read from these
    // defaults.
    EXPECT_FALSE(settingsPosition(tp.defaults())) << "out of range";
}

TEST(FrameBoxTest, ChildrenFollowThePageAsTheirFramesSay) {
    // Frames are laid out for 375×667 and placed on 420×716.
    const Size model{375, 667};
    const Size actual{420, 716};
    struct Case {
        Rect frame;
        Rect expected;
    };
    // A full frame stretches. A bar on the bottom edge keeps its height and moves down by 716−667
    // = 49 (623 to 672). A box on the right edge keeps its width and moves right by 45 (300 to
    // 345), while its top and height scale by 716/667. A frame touching no edge scales on both
    // axes: x = 94·420/375 = 105.28.
    const Case cases[] = {
        {{{0, 0}, {375, 667}}, {{0, 0}, {420, 716}}},    // fills
        {{{0, 623}, {375, 44}}, {{0, 672}, {420, 44}}},  // a bar on the bottom edge
        {{{300, 10}, {75, 20}}, {{345, 10 * 716.0 / 667}, {75, 20 * 716.0 / 667}}},  // right edge
        {{{94, 0}, {187, 333}}, {{94 * 420.0 / 375, 0}, {187 * 420.0 / 375, 333 * 716.0 / 667}}},
    };
    for (const auto& c : cases) {
        const Rect placed = frameBoxPlace(c.frame, model, actual);
        EXPECT_NEAR(placed.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(placed.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(placed.size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(placed.size.height, c.expected.size.height, 1e-9);
    }
}

// performShare's result, once the channel has answered.
ShareResult shareAndWait(const std::string& channel, const std::vector<ShareItem>& items,
                         const std::filesystem::path& folder) {
    std::optional<ShareResult> result;
    performShare(channel, items, folder, [&](const ShareResult& answer) { result = answer; });
    // Waits up to 20 s for the channel's answer. With none, a default ShareResult is returned.
    GlibMainQueue::iterateUntil([&] { return result.has_value(); }, 20);
    return result.value_or(ShareResult{});
}

TEST(ShareChannelsTest, ChannelsLinksAndSavedScreenshots) {
    // Asked for print and copy, the desktop offers mail and saving an image instead.
    EXPECT_EQ(desktopShareChannels({sharechannel::kPrint, sharechannel::kCopy}),
              (std::vector<std::string>{sharechannel::kMail, sharechannel::kSaveImage}));
    // The body is percent-encoded with UTF-8 bytes for non-ASCII letters, and ':', '/', '?', '='
    // and '&' are escaped too.
    EXPECT_EQ(mailtoLink("Ulvo", "http://a.b/?q=1&x=æ"),
              "mailto:?subject=Ulvo&body=http%3A%2F%2Fa.b%2F%3Fq%3D1%26x%3D%C3%A6");

    TemporaryDirectory folder;
    Image image;
    // Arbitrary bytes: the saved file must hold exactly these.
    image.png = std::make_shared<const std::string>("\x89PNG fake");
    const auto saved =
        shareAndWait(sharechannel::kSaveImage,
                     {ShareItem::ofText("Ulvo"), ShareItem::ofImage(image)}, folder.path());
    ASSERT_TRUE(saved.completed);
    ASSERT_TRUE(saved.file);
    EXPECT_EQ(files::read(*saved.file).value(), *image.png);
    // No screenshot (the "ja" share): nothing to save.
    EXPECT_FALSE(
        shareAndWait(sharechannel::kSaveImage, {ShareItem::ofText("ja")}, folder.path()).completed);
}

TEST(ShareChannelsTest, MailSucceedsOnlyWhenTheMailLauncherDid) {
    // xdg-email as the desktop has it: exit 0 when a mail program took the
    // mail, 3 ("no method available") when there is none.
    TemporaryDirectory bin;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // The temporary folder goes first on PATH, so the script written below is found as xdg-email.
    // PATH is set back at the end.
    setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    for (const auto& [status, completed] : {std::pair{0, true}, std::pair{3, false}}) {
        SCOPED_TRACE(status);
        const auto script = bin.path() / "xdg-email";
        // The script writes its arguments to a file next to itself and exits with the status under
        // test.
        ASSERT_TRUE(files::writeAtomically(script, "#!/bin/sh\necho \"$@\" > \"$0.args\"\nexit " +
                                                       std::to_string(status) + "\n")
                        .ok());
        // Made executable, or the launcher could not run it.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const auto result = shareAndWait(
            sharechannel::kMail, {ShareItem::ofText("Oslo"), ShareItem::ofUrl("http://a.b/oslo")},
            bin.path());
        EXPECT_EQ(result.completed, completed);
        // Whatever the exit status, the URL must have been passed to the launcher.
        EXPECT_NE(files::read(bin.path() / "xdg-email.args").value().find("http://a.b/oslo"),
                  std::string::npos);
    }
    setenv("PATH", path.c_str(), 1);
}

TEST(ShareChannelsTest, ScreenshotsGoToThePicturesFolder) {
    // GLib's answer when the user-dirs file names one; else XDG's default.
    EXPECT_EQ(picturesFolder("/home/kari/Bilder", "/home/kari"), "/home/kari/Bilder");
    EXPECT_EQ(picturesFolder(nullptr, "/home/kari"), "/home/kari/Pictures");
    EXPECT_EQ(picturesFolder("/home/kari", "/home/kari"), "/home/kari/Pictures");
}

TEST(ShellStyleTest, ClearingAStyleTwiceIsQuiet) {
    if (!desktopDisplayAvailable()) GTEST_SKIP() << "no display";
    // Collects GTK log messages while it lives. Clearing, setting and clearing twice must produce
    // none.
    const LogWatch logs;
    GtkWidget* widget = frameBoxNew();
    for (const char* body : {"", "color: red;", "", ""})
        applyCss(widget, "ulvo-tint", body);
    EXPECT_EQ(logs.problems(), std::vector<std::string>{});
    releaseWidget(widget);
}

// The window shows each drawing from its rendering, so that no SVG
// renderer is loaded to start it (scripts/render-drawings --check, a test of
// its own, keeps the renderings equal to the drawings).
TEST(ShellStyleTest, DrawingsAreShownFromTheirRenderings) {
    // Each .svg under images must resolve to rendered/<stem>.png, asked for by its bare name or
    // with ".png".
    const auto folder = BundleInfo::resourcesDirectory() / "images";
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".svg") continue;
        ++drawings;
        const std::string stem = entry.path().stem().string();
        const auto rendering = (folder / "rendered" / (stem + ".png")).string();
        EXPECT_EQ(imageResourcePath(stem), rendering);
        EXPECT_EQ(imageResourcePath(stem + ".png"), rendering);
    }
    // Guards against an empty folder, which would pass the loop with no checks.
    EXPECT_GT(drawings, 0);
    // Names without a drawing keep their bitmap or have none.
    EXPECT_EQ(imageResourcePath("no-such-image"), std::nullopt);
}

TEST(GtkApplicationServicesTest, SettingsUrlOpensTheSettingsPageOthersGoToTheDesktop) {
    int settings = 0;
    std::vector<std::string> launched;
    GtkApplicationServices services([&] { ++settings; },
                                    [&](const std::string& url) {
                                        launched.push_back(url);
                                        return true;
                                    });
    // The settings URL calls the first callback and never reaches the launcher. Any other URL goes
    // to the launcher, and both report success.
    EXPECT_TRUE(services.openURL(kAppSettingsUrl));
    EXPECT_TRUE(services.openURL("http://itunes.apple.com/app/x"));
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(launched, std::vector<std::string>{"http://itunes.apple.com/app/x"});
}

TEST(WebKitUserAgentTest, RefusedWordsBecomeCommentsWithTheirTextWhole) {
    // A word with a second slash ("WZ/Ulvo/420") is wrapped as a comment. Double blanks collapse
    // to one, and a blank is added after a comment. An unclosed comment is closed. A control byte
    // and a backslash are removed from a word. A lone "/" becomes a comment of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"},
        {"Mozilla/5.0 (X11) wz_app_ulvo WZ/Ulvo/420 WZ-App",
         "Mozilla/5.0 (X11) wz_app_ulvo (WZ/Ulvo/420) WZ-App"},
        {"a/1  (nested (comment))b/2", "a/1 (nested (comment)) b/2"},
        {"a/1 (unclosed", "a/1 (unclosed)"},
        {"a/1 bad\x01wo\\rd /", "a/1 (badword) (/)"},
        {"", ""},
    };
    for (const auto& [wanted, sent] : cases) {
        EXPECT_EQ(webKitAcceptableUserAgent(wanted), sent) << wanted;
    }
    EXPECT_TRUE(webKitDefaultUserAgent().starts_with("Mozilla/5.0 ("));
}

}  // namespace

}  // namespace ulvo::test
