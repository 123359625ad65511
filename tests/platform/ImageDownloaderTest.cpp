/*
 * Tests ImageDownloader: the placeholder shown while loading, requests joined by URL, the
 * byte-limited cache, failures, and views that change before an answer arrives. "/img/<word>.png"
 * answers "png:<word>" as image/png, except "missing", which gets a 404. "/page.png" answers with
 * HTML. settle() waits for all HTTP work and then runs the main queue, where results are applied
 * to the views.
 */
#include "platform/ui/ImageDownloader.h"

#include <gtest/gtest.h>

#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

class ImageDownloaderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.server().Get(
            R"(/img/(\w+)\.png)", [](const httplib::Request& request, httplib::Response& response) {
                if (request.matches[1] == "missing") {
                    response.status = 404;
                    return;
                }
                // "png:a" is 5 bytes, which the cache-size test relies on.
                response.set_content("png:" + std::string(request.matches[1]), "image/png");
            });
        server_.server().Get("/page.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html></html>", "text/html");
        });
        server_.start();
    }

    std::shared_ptr<ImageView> load(const std::string& path, ImageDownloader& downloader) {
        auto view = std::make_shared<ImageView>();
        downloader.setImageWithURL(view, server_.url(path), "placeholder.png");
        return view;
    }
    void settle() {
        platform_.http().waitForAll();
        platform_.mainQueue().runUntilIdle();
    }

    test::TestServer server_;  // last to go, after the client's connections
    test::TestPlatform platform_;
};

// The second load for the same URL arrives while the first is pending and shares its request. The
// third is answered from the cache without settle(), so in total one request is sent and the
// server sees one request.
TEST_F(ImageDownloaderFixture, ShowsThePlaceholderUntilTheImageArrivesThenServesFromCache) {
    auto& downloader = *ImageDownloader::shared(platform_.platform());
    const auto first = load("/img/a.png", downloader);
    const auto waiting = load("/img/a.png", downloader);  // joins the request
    EXPECT_EQ(first->imageName(), "placeholder.png");
    EXPECT_EQ(first->pendingURL(), server_.url("/img/a.png"));
    settle();
    for (const auto& view : {first, waiting}) {
        EXPECT_EQ(view->imageURL(), server_.url("/img/a.png"));
        EXPECT_EQ(*view->imageBytes(), "png:a");
        EXPECT_FALSE(view->pendingURL());
    }
    const auto cached = load("/img/a.png", downloader);
    EXPECT_EQ(cached->imageURL(), server_.url("/img/a.png"));  // at once
    EXPECT_EQ(downloader.requestsSent(), 1u);
    EXPECT_EQ(server_.requestCount(), 1u);
}

// A 404 and an HTML answer both keep the placeholder. The relative path and the URL containing a
// space are never sent, which is why requestsSent is 2 and why the relative view has no pending
// URL right away.
TEST_F(ImageDownloaderFixture, FailuresAndUnfetchableAddressesKeepThePlaceholder) {
    auto& downloader = *ImageDownloader::shared(platform_.platform());
    const auto missing = load("/img/missing.png", downloader);
    const auto notImage = load("/page.png", downloader);
    auto relative = std::make_shared<ImageView>();
    downloader.setImageWithURL(relative, "/img/a.png", "placeholder.png");
    auto spaced = std::make_shared<ImageView>();
    downloader.setImageWithURL(spaced, "http://a b/x.png", "placeholder.png");
    EXPECT_FALSE(relative->pendingURL());
    settle();
    for (const auto& view : {missing, notImage, relative, spaced}) {
        EXPECT_EQ(view->describe(), "placeholder.png");
    }
    EXPECT_EQ(downloader.requestsSent(), 2u);
}

TEST_F(ImageDownloaderFixture, ALateAnswerLeavesAViewThatMovedOnAlone) {
    auto& downloader = *ImageDownloader::shared(platform_.platform());
    const auto reused = load("/img/a.png", downloader);
    // Once the view shows something else, the late answer for a.png must not replace it.
    reused->setImageName("placeholder");  // the cell shows another item now
    const auto moved = load("/img/b.png", downloader);
    // The view asked for b and then for c, and only c may be shown.
    downloader.setImageWithURL(moved, server_.url("/img/c.png"), "placeholder.png");
    settle();
    EXPECT_EQ(reused->describe(), "placeholder");
    EXPECT_EQ(moved->imageURL(), server_.url("/img/c.png"));
}

// The cache holds 12 bytes. After three 5-byte images, one of them must go, which leaves 10 bytes.
TEST_F(ImageDownloaderFixture, TheCacheKeepsToItsSize) {
    auto downloader = std::make_shared<ImageDownloader>(platform_.platform().httpPtr(),
                                                        platform_.platform().mainQueuePtr(), 12);
    load("/img/a.png", *downloader);  // 5 bytes each
    settle();
    load("/img/b.png", *downloader);
    settle();
    load("/img/c.png", *downloader);
    settle();
    EXPECT_EQ(downloader->cachedBytes(), 10u);
    // requestsSent counts at send time, so no settle() is needed. The fourth request is the
    // refetch of a.
    load("/img/a.png", *downloader);  // evicted: fetched again
    EXPECT_EQ(downloader->requestsSent(), 4u);
}

}  // namespace
}  // namespace ulvo
