/*
 * Derives image URLs and a dictionary form from an item's fields, compares items, and reads
 * comment counts. Image lookup runs one shared case-insensitive pattern over the description or
 * the content. An absent field gives nothing, while a field without matches gives an empty list.
 * Count parsing saturates instead of overflowing.
 */
#include "news/RSSItem.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "base/Regex.h"

namespace ulvo {

namespace {

const Regex& imageUrlPattern() {
    // Compiled once: the list asks for every item it shows.
    static const Regex pattern =
        *Regex::compile(R"((https?)\S*(png|jpg|jpeg|gif))", {.caseInsensitive = true});
    return pattern;
}

// Takes the text by value, so erase-remove works on its own copy and the result is moved out; for
// example "a b" with ' ' gives "ab".
std::string withoutCharacter(std::string text, char removed) {
    text.erase(std::remove(text.begin(), text.end(), removed), text.end());
    return text;
}

}  // namespace

std::optional<std::string> RSSItem::wzImageURLPath() const {
    if (!wzImage) return std::nullopt;
    return withoutCharacter(withoutCharacter(*wzImage, '\n'), ' ');
}

std::vector<std::string> RSSItem::imagesFromHTMLString(std::string_view html) {
    std::vector<std::string> images;
    for (auto& match : imageUrlPattern().findAll(html)) {
        // The match list is a temporary dropped after the loop, so each group's text is moved out
        // rather than copied.
        images.push_back(std::move(match.groups.front()->text));
    }
    return images;
}

// Keeps an absent description (nothing) apart from a present description without images (an empty
// list).
std::optional<std::vector<std::string>> RSSItem::imagesFromItemDescription() const {
    if (!itemDescription) return std::nullopt;
    return imagesFromHTMLString(*itemDescription);
}

std::optional<std::vector<std::string>> RSSItem::imagesFromContent() const {
    if (!content) return std::nullopt;
    return imagesFromHTMLString(*content);
}

// putText and putUrl skip absent fields, so only set fields become keys; the keys are all
// distinct, so no emplace is ignored.
Value RSSItem::toValue() const {
    Dictionary fields;
    const auto putText = [&](const char* key, const std::optional<std::string>& text) {
        if (text) fields.emplace(key, *text);
    };
    const auto putUrl = [&](const char* key, const SharedUrl& url) {
        if (url) fields.emplace(key, url->toString());
    };
    putText("title", title);
    putText("itemDescription", itemDescription);
    putText("content", content);
    putUrl("link", link);
    putUrl("commentsLink", commentsLink);
    putUrl("commentsFeed", commentsFeed);
    // The count and the date keep their own value types instead of being turned into text.
    if (commentsCount) fields.emplace("commentsCount", *commentsCount);
    if (pubDate) fields.emplace("pubDate", *pubDate);
    putText("author", author);
    putText("guid", guid);
    putText("wzImage", wzImage);
    return Value(std::move(fields));
}

bool operator==(const RSSItem& a, const RSSItem& b) {
    const auto sameUrl = [](const RSSItem::SharedUrl& x, const RSSItem::SharedUrl& y) {
        // A shared pointer, or two nulls, matches at once; otherwise both must be set and equal by
        // value, so items whose URLs sit in different blocks still compare equal.
        return x == y || (x && y && *x == *y);
    };
    return a.title == b.title && a.itemDescription == b.itemDescription && a.content == b.content &&
           sameUrl(a.link, b.link) && sameUrl(a.commentsLink, b.commentsLink) &&
           sameUrl(a.commentsFeed, b.commentsFeed) && a.commentsCount == b.commentsCount &&
           a.pubDate == b.pubDate && a.author == b.author && a.guid == b.guid &&
           a.wzImage == b.wzImage;
}

std::int32_t parseCommentsCount(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // A sign with no digits after it still yields 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a magnitude that stops growing once past the range.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at each step keeps magnitude * 10 far inside int64 however many digits follow;
        // "99999999999" stops at kLimit and clamps to 2147483647.
        magnitude = std::min(kLimit, magnitude * 10 + (text[i] - '0'));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace ulvo
