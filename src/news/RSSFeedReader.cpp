#include "news/RSSFeedReader.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/Charset.h"
#include "news/XmlEncodingSniffer.h"

namespace ulvo {

// The elements the reader acts on: an item, the end of the feed, and the
// fields of an item by the element that fills them.
enum class RSSFeedReader::Element : unsigned char {
    Other,
    Item,
    Rss,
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

// Told once per start tag, by the first letter and then the whole name (no
// length needed: the parser hands over C strings).
RSSFeedReader::Element RSSFeedReader::elementNamed(const char* name) {
    const auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
    switch (name[0]) {
        case 'c':
            return is("comments")          ? Element::CommentsLink
                   : is("content:encoded") ? Element::Content
                                           : Element::Other;
        case 'd':
            return is("description")  ? Element::Description
                   : is("dc:creator") ? Element::Author
                                      : Element::Other;
        case 'g':
            return is("guid") ? Element::Guid : Element::Other;
        case 'i':
            return is("item") ? Element::Item : Element::Other;
        case 'l':
            return is("link") ? Element::Link : Element::Other;
        case 'p':
            return is("pubDate") ? Element::PubDate : Element::Other;
        case 'r':
            return is("rss") ? Element::Rss : Element::Other;
        case 's':
            return is("slash:comments") ? Element::CommentsCount : Element::Other;
        case 't':
            return is("title") ? Element::Title : Element::Other;
        case 'w':
            return is("wfw:commentRss")  ? Element::CommentsFeed
                   : is("wz:articleImg") ? Element::WzImage
                                         : Element::Other;
        default:
            return Element::Other;
    }
}

namespace {

// Room for items at the first item.
constexpr std::size_t kFirstItems = 16;

// URLs per block that the items' URL fields point into.
constexpr std::size_t kUrlsPerBlock = 64;

// Pieces handed to the XML parser at once; its length argument is an int.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// The parser's handler of encodings it does not know: single-byte charsets
// through its byte table. Notes the name for the error message.
int readSingleByteCharset(void* encodingName, const XML_Char* name, XML_Encoding* info) {
    *static_cast<std::string*>(encodingName) = name;
    const auto map = charset::singleByteMap(name);
    if (!map) return XML_STATUS_ERROR;
    std::copy(map->begin(), map->end(), info->map);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

Error unknownEncoding(std::string_view name) {
    return Error{kRSSParserErrorDomain, rsserror::kUnknownEncoding,
                 fmt::format("unknown encoding \"{}\"", name)};
}

}  // namespace

void RSSFeedReader::ParserDeleter::operator()(XML_ParserStruct* parser) const {
    XML_ParserFree(parser);
}

RSSFeedReader::RSSFeedReader() : parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) return;
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &RSSFeedReader::onStart, &RSSFeedReader::onEnd);
    XML_SetCharacterDataHandler(parser_.get(), &RSSFeedReader::onText);
    XML_SetUnknownEncodingHandler(parser_.get(), &readSingleByteCharset, &encodingName_);
}

RSSFeedReader::~RSSFeedReader() = default;

void RSSFeedReader::onStart(void* user, const char* name, const char** /*attributes*/) {
    static_cast<RSSFeedReader*>(user)->startElement(elementNamed(name));
}

void RSSFeedReader::onEnd(void* user, const char* /*name*/) {
    static_cast<RSSFeedReader*>(user)->endElement();
}

void RSSFeedReader::onText(void* user, const char* text, int length) {
    // Called for every piece of text, the line breaks between elements
    // included: no call on the usual path.
    auto& reader = *static_cast<RSSFeedReader*>(user);
    if (!reader.collectingText_) return;
    const auto size = static_cast<std::size_t>(length);
    if (size > reader.textBuffer_.size() - reader.textLength_) reader.growTextBuffer(size);
    char* const end = reader.textBuffer_.data() + reader.textLength_;
    reader.textLength_ += size;
    // Every entity and character reference (the "&lt;" and "&gt;" of HTML in
    // a description) comes as a piece of its own, mostly one byte long.
    if (size == 1) {
        *end = *text;
    } else {
        std::memcpy(end, text, size);
    }
}

void RSSFeedReader::growTextBuffer(std::size_t length) {
    textBuffer_.resize(std::max(2 * textBuffer_.size(), textLength_ + length));
}

void RSSFeedReader::startElement(Element element) {
    openElements_.push_back(element);
    if (element == Element::Item) {
        // An item inside an item starts afresh: the outer one is dropped.
        if (inItem_) {
            items_.back() = RSSItem{};
        } else {
            // Grown eightfold: a long feed's list moves a few times while it
            // is read rather than at every doubling (the room beyond the
            // items is reserved, never written: at most 8 times theirs).
            if (items_.size() == items_.capacity()) {
                items_.reserve(std::max(kFirstItems, 8 * items_.capacity()));
            }
            items_.emplace_back();
        }
        inItem_ = true;
    }
    textLength_ = 0;
    updateCollecting();
}

void RSSFeedReader::endElement() {
    // The parser checks that end tags match, so the last open element is
    // the one that ends.
    const Element element = openElements_.back();
    openElements_.pop_back();
    switch (element) {
        case Element::Item:
            inItem_ = false;
            break;
        case Element::Rss:
            // An item around the feed never ended: it is no item of it.
            if (inItem_) items_.pop_back();
            inItem_ = false;
            complete_ = true;
            XML_StopParser(parser_.get(), XML_FALSE);
            return;
        case Element::Other:
            break;
        default:
            if (inItem_) setField(element);
            break;
    }
    updateCollecting();
}

void RSSFeedReader::updateCollecting() {
    // Text is read only by a field's end tag while an item is open, and text
    // right inside the item element is cleared by the next start tag before
    // any field ends; such text (the line breaks between fields) is skipped.
    collectingText_ = inItem_ && openElements_.back() != Element::Item;
}

void RSSFeedReader::setField(Element element) {
    RSSItem& item = items_.back();
    const std::string_view text(textBuffer_.data(), textLength_);
    switch (element) {
        case Element::Title:
            item.title.emplace(text);
            break;
        case Element::Description:
            item.itemDescription.emplace(text);
            break;
        case Element::Content:
            item.content.emplace(text);
            break;
        case Element::Author:
            item.author.emplace(text);
            break;
        case Element::Guid:
            item.guid.emplace(text);
            break;
        case Element::WzImage:
            item.wzImage.emplace(text);
            break;
        case Element::Link:
            item.link = parseUrl(text);
            break;
        case Element::CommentsLink:
            item.commentsLink = parseUrl(text);
            break;
        case Element::CommentsFeed:
            item.commentsFeed = parseUrl(text);
            break;
        case Element::CommentsCount:
            item.commentsCount = parseCommentsCount(text);
            break;
        case Element::PubDate:
            item.pubDate = dates_.parse(text);
            break;
        case Element::Other:
        case Element::Item:
        case Element::Rss:
            break;
    }
}

RSSItem::SharedUrl RSSFeedReader::parseUrl(std::string_view text) {
    std::optional<Url> url = Url::parse(text);
    if (!url) return nullptr;
    // Filled up to its reserved size only, so the URLs never move.
    if (!urlBlock_ || urlBlock_->size() == kUrlsPerBlock) {
        urlBlock_ = std::make_shared<std::vector<Url>>();
        urlBlock_->reserve(kUrlsPerBlock);
    }
    urlBlock_->push_back(std::move(*url));
    // Shares the block's ownership and points at the one URL.
    return RSSItem::SharedUrl(urlBlock_, &urlBlock_->back());
}

bool RSSFeedReader::recordParserError() {
    const XML_Error code = XML_GetErrorCode(parser_.get());
    if (code == XML_ERROR_UNKNOWN_ENCODING && !encodingName_.empty()) {
        error_ = unknownEncoding(encodingName_);
        return false;
    }
    error_ = Error{kRSSParserErrorDomain, rsserror::kMalformed,
                   fmt::format("line {}, column {}: {}", XML_GetCurrentLineNumber(parser_.get()),
                               XML_GetCurrentColumnNumber(parser_.get()), XML_ErrorString(code))};
    return false;
}

bool RSSFeedReader::chooseEncoding(bool complete) {
    const auto name = sniffXmlEncoding(head_, complete);
    if (!name) return false;
    encodingChosen_ = true;
    encodingName_ = *name;
    if (name->empty() || isBuiltInXmlEncoding(*name)) return true;
    switch (charset::kindOf(*name)) {
        case charset::Kind::Unknown:
            error_ = unknownEncoding(*name);
            return false;
        case charset::Kind::SingleByte:
            // The parser reads it through its byte table (readSingleByteCharset)
            // when the charset keeps ASCII where ASCII is; else converted.
            if (const auto map = charset::singleByteMap(*name)) {
                bool asciiKept = true;
                for (int byte = 0; byte < 0x80; ++byte)
                    asciiKept = asciiKept && (*map)[static_cast<std::size_t>(byte)] == byte;
                if (asciiKept) return true;
            }
            break;
        case charset::Kind::MultiByte:
            break;
    }
    transcoder_ = Utf8Transcoder::open(*name);
    if (!transcoder_) {
        error_ = unknownEncoding(*name);
        return false;
    }
    // The converted text is UTF-8 whatever its declaration says.
    XML_SetEncoding(parser_.get(), "UTF-8");
    return true;
}

bool RSSFeedReader::consume(std::string_view piece) {
    if (!transcoder_) return parseUtf8(piece);
    converted_.clear();
    if (!transcoder_->convert(piece, converted_)) {
        error_ = Error{kRSSParserErrorDomain, rsserror::kMalformed,
                       fmt::format("byte {}: invalid {} byte sequence", transcoder_->errorOffset(),
                                   encodingName_)};
        return false;
    }
    return parseUtf8(converted_);
}

// Bytes as the parser takes them: its own encodings, or UTF-8 once
// converted.
bool RSSFeedReader::parseUtf8(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t length = std::min(piece.size(), kMaxPiece);
        const XML_Status status =
            XML_Parse(parser_.get(), piece.data(), static_cast<int>(length), XML_FALSE);
        if (complete_) return true;
        if (status != XML_STATUS_OK) return recordParserError();
        piece.remove_prefix(length);
    }
    return true;
}

bool RSSFeedReader::feed(std::string_view piece) {
    if (!parser_) {
        error_ = Error{kRSSParserErrorDomain, rsserror::kMalformed, "no XML parser"};
        return false;
    }
    if (complete_) return true;
    if (error_) return false;
    if (encodingChosen_) return consume(piece);
    head_.append(piece);
    if (!chooseEncoding(false)) return !error_;
    return consume(std::exchange(head_, {}));
}

Expected<std::vector<RSSItem>> RSSFeedReader::finish() {
    if (!complete_ && !error_ && !finished_ && parser_) {
        finished_ = true;
        // A document shorter than its encoding's signs; the converter's last
        // characters.
        if (!encodingChosen_ && chooseEncoding(true)) consume(std::exchange(head_, {}));
        if (transcoder_ && !complete_ && !error_) {
            converted_.clear();
            if (!transcoder_->finish(converted_)) {
                error_ =
                    Error{kRSSParserErrorDomain, rsserror::kMalformed,
                          fmt::format("the document ends inside a {} character", encodingName_)};
            } else {
                parseUtf8(converted_);
            }
        }
        if (!complete_ && !error_ && XML_Parse(parser_.get(), "", 0, XML_TRUE) != XML_STATUS_OK &&
            !complete_) {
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
