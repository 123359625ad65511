// One entry of a news feed: the fields read from an RSS "item" element, each
// absent until its element has been read, and the image URLs derived from
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Url.h"
#include "base/Value.h"

namespace ulvo {

struct RSSItem {
    // URLs are shared and immutable: items are copied (the list keeps them),
    // and a feed has thousands. A feed's URLs may share one allocation.
    using SharedUrl = std::shared_ptr<const Url>;

    std::optional<std::string> title;            // "title"
    std::optional<std::string> itemDescription;  // "description"
    std::optional<std::string> content;          // "content:encoded"
    SharedUrl link;                              // "link"
    SharedUrl commentsLink;                      // "comments"
    SharedUrl commentsFeed;                      // "wfw:commentRss"
    std::optional<std::int32_t> commentsCount;   // "slash:comments"
    std::optional<Date> pubDate;                 // "pubDate"
    std::optional<std::string> author;           // "dc:creator"
    std::optional<std::string> guid;             // "guid"
    std::optional<std::string> wzImage;          // "wz:articleImg"

    // `wzImage` without its line breaks and spaces (feeds wrap the URL in
    // both); tabs and carriage returns stay.
    std::optional<std::string> wzImageURLPath() const;

    // Every "http(s)...png|jpg|jpeg|gif" run in an HTML text, in order. The
    // match is greedy up to white space, so markup between two URLs that no
    // white space separates ends up inside one match.
    static std::vector<std::string> imagesFromHTMLString(std::string_view html);
    std::optional<std::vector<std::string>> imagesFromItemDescription() const;
    std::optional<std::vector<std::string>> imagesFromContent() const;

    // The item as a dictionary keyed by the field names above; absent fields
    // are left out, URLs are text, `pubDate` a date.
    Value toValue() const;

    // Field by field; URLs by value.
    friend bool operator==(const RSSItem& a, const RSSItem& b);
};

// The integer value of a comment count: leading white space skipped, an
// optional sign, decimal digits up to the first other character; 0 without
// digits; clamped to the 32-bit signed range.
std::int32_t parseCommentsCount(std::string_view text);

}  // namespace ulvo
