#include "news/RSSFeedReader.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ulvo {

namespace {

// Fields of an item, by the element that fills them.
enum class Field {
    Title,
    Description,
    Content,
    Link,
    CommentsLink,
    CommentsFeed,
    CommentsCount,
    PubDate,
    Author,
    Guid,
    WzImage
};

struct FieldRow {
    std::string_view element;
    Field field;
};

constexpr std::array<FieldRow, 11> kFieldTable = {{
    {"title", Field::Title},
    {"description", Field::Description},
    {"content:encoded", Field::Content},
    {"link", Field::Link},
    {"comments", Field::CommentsLink},
    {"wfw:commentRss", Field::CommentsFeed},
    {"slash:comments", Field::CommentsCount},
    {"pubDate", Field::PubDate},
    {"dc:creator", Field::Author},
    {"guid", Field::Guid},
    {"wz:articleImg", Field::WzImage},
}};

RSSItem::SharedUrl parseUrl(std::string_view text) {
    auto url = Url::parse(text);
    return url ? std::make_shared<const Url>(std::move(*url)) : nullptr;
}

// Pieces handed to the XML parser at once; its length argument is an int.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

}  // namespace

void RSSFeedReader::ParserDeleter::operator()(XML_ParserStruct* parser) const {
    XML_ParserFree(parser);
}

RSSFeedReader::RSSFeedReader() : parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) return;
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &RSSFeedReader::onStart, &RSSFeedReader::onEnd);
    XML_SetCharacterDataHandler(parser_.get(), &RSSFeedReader::onText);
}

RSSFeedReader::~RSSFeedReader() = default;

void RSSFeedReader::onStart(void* user, const char* name, const char** /*attributes*/) {
    auto& reader = *static_cast<RSSFeedReader*>(user);
    if (std::strcmp(name, "item") == 0) reader.currentItem_.emplace();
    reader.tmpString_.clear();
}

void RSSFeedReader::onEnd(void* user, const char* name) {
    static_cast<RSSFeedReader*>(user)->endElement(name);
}

void RSSFeedReader::onText(void* user, const char* text, int length) {
    static_cast<RSSFeedReader*>(user)->tmpString_.append(text, static_cast<std::size_t>(length));
}

void RSSFeedReader::endElement(std::string_view name) {
    if (name == "item") {
        if (currentItem_) items_.push_back(std::move(*currentItem_));
        currentItem_.reset();
        return;
    }
    if (name == "rss") {
        complete_ = true;
        XML_StopParser(parser_.get(), XML_FALSE);
        return;
    }
    if (currentItem_) setField(name);
}

void RSSFeedReader::setField(std::string_view name) {
    const auto row = std::find_if(kFieldTable.begin(), kFieldTable.end(),
                                  [name](const FieldRow& r) { return r.element == name; });
    if (row == kFieldTable.end()) return;
    RSSItem& item = *currentItem_;
    switch (row->field) {
        case Field::Title:
            item.title = tmpString_;
            break;
        case Field::Description:
            item.itemDescription = tmpString_;
            break;
        case Field::Content:
            item.content = tmpString_;
            break;
        case Field::Author:
            item.author = tmpString_;
            break;
        case Field::Guid:
            item.guid = tmpString_;
            break;
        case Field::WzImage:
            item.wzImage = tmpString_;
            break;
        case Field::Link:
            item.link = parseUrl(tmpString_);
            break;
        case Field::CommentsLink:
            item.commentsLink = parseUrl(tmpString_);
            break;
        case Field::CommentsFeed:
            item.commentsFeed = parseUrl(tmpString_);
            break;
        case Field::CommentsCount:
            item.commentsCount = parseCommentsCount(tmpString_);
            break;
        case Field::PubDate:
            item.pubDate = dates_.parse(tmpString_);
            break;
    }
}

bool RSSFeedReader::recordParserError() {
    const XML_Error code = XML_GetErrorCode(parser_.get());
    error_ = Error{kRSSParserErrorDomain, rsserror::kMalformed,
                   fmt::format("line {}, column {}: {}", XML_GetCurrentLineNumber(parser_.get()),
                               XML_GetCurrentColumnNumber(parser_.get()), XML_ErrorString(code))};
    return false;
}

bool RSSFeedReader::feed(std::string_view piece) {
    if (!parser_) {
        error_ = Error{kRSSParserErrorDomain, rsserror::kMalformed, "no XML parser"};
        return false;
    }
    if (complete_) return true;
    if (error_) return false;
    do {
        const std::size_t length = std::min(piece.size(), kMaxPiece);
        const XML_Status status =
            XML_Parse(parser_.get(), piece.data(), static_cast<int>(length), XML_FALSE);
        if (complete_) return true;
        if (status != XML_STATUS_OK) return recordParserError();
        piece.remove_prefix(length);
    } while (!piece.empty());
    return true;
}

Expected<std::vector<RSSItem>> RSSFeedReader::finish() {
    if (!complete_ && !error_ && !finished_ && parser_) {
        finished_ = true;
        if (XML_Parse(parser_.get(), "", 0, XML_TRUE) != XML_STATUS_OK && !complete_) {
            recordParserError();
        }
    }
    if (complete_) return std::move(items_);
    if (error_) return *error_;
    return Error{kRSSParserErrorDomain, rsserror::kNotRss,
                 "the document is not an RSS feed (it has no rss end tag)"};
}

Expected<std::vector<RSSItem>> RSSFeedReader::parse(std::string_view document) {
    RSSFeedReader reader;
    reader.feed(document);
    return reader.finish();
}

}  // namespace ulvo
