/*
 * Checks how RSSItem pulls image URLs out of HTML text and out of its description and content
 * fields, and how it cleans up its image field. Each test builds items or strings directly, with
 * no network.
 */
#include "news/RSSItem.h"

#include <gtest/gtest.h>

namespace ulvo {
namespace {

using Images = std::vector<std::string>;

// The expected lists show how matching works. A match runs from the scheme to the first white
// space, so quotes and markup between two URLs end up inside one match. A query string is dropped.
// Neither an ".html" link nor an "ftp:" URL counts as an image. A newline separates two matches.
// Empty input gives an empty list.
TEST(RSSItem, ImagesFromHtmlMatchGreedilyUpToWhiteSpace) {
    struct Case {
        const char* html;
        Images images;
    };
    const Case cases[] = {
        // Two tags apart: the case is kept, the query string is cut off.
        {R"(<img src="HTTP://img.example.com/A.JPG"> <img src="https://img.example.com/b.png?w=300">)",
         {"HTTP://img.example.com/A.JPG", "https://img.example.com/b.png"}},
        // No white space between two URLs: one match over both.
        {R"(<a href="http://a.example/1.gif"><img/src="http://a.example/2.jpeg"></a>)",
         {R"(http://a.example/1.gif"><img/src="http://a.example/2.jpeg)"}},
        {"se http://a.example/side.html og ftp://a.example/x.png", {}},
        {"http://a.example/bilde.jpg\nhttps://a.example/to.jpg",
         {"http://a.example/bilde.jpg", "https://a.example/to.jpg"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RSSItem::imagesFromHTMLString(c.html), c.images) << c.html;
    }
}

// A field that was never set gives an empty optional. A field that is set but holds no image gives
// an empty vector, and the two are distinct.
TEST(RSSItem, ImagesFromFieldsAreAbsentWithoutTheField) {
    RSSItem item;
    EXPECT_FALSE(item.imagesFromItemDescription());
    EXPECT_FALSE(item.imagesFromContent());
    item.itemDescription = "ingen bilder";
    item.content = "<img src='http://a.example/x.png'>";
    EXPECT_EQ(item.imagesFromItemDescription(), Images{});
    EXPECT_EQ(item.imagesFromContent(), Images{"http://a.example/x.png"});
}

// Every newline and space is removed, even one inside the path ("a b" becomes "ab"), but tabs and
// carriage returns are kept.
TEST(RSSItem, ImageUrlPathDropsLineBreaksAndSpacesOnly) {
    RSSItem item;
    EXPECT_FALSE(item.wzImageURLPath());
    item.wzImage = "\n   http://img.example.com/a b.jpg \n";
    EXPECT_EQ(item.wzImageURLPath(), "http://img.example.com/ab.jpg");
    item.wzImage = "\thttp://img.example.com/a.jpg\r";
    EXPECT_EQ(item.wzImageURLPath(), "\thttp://img.example.com/a.jpg\r");
}

}  // namespace
}  // namespace ulvo
