// Reads an RSS document handed over in pieces (as the HTTP body arrives) and
// turns each "item" element into an RSSItem. Element names are compared as
// written, prefix included ("content:encoded"); there is no namespace
// resolution.
//
// The feed is done at the first "rss" end tag: what follows it is ignored. A
// document that is not well-formed before that point, or that ends without an
// "rss" end tag (truncated, or another format), is an error. Entities follow
// the XML parser's defaults: external entities are never loaded, and its
// expansion limits stay on.
//
// Any encoding ICU converts is read: the parser's own (UTF-8, UTF-16,
// ISO-8859-1, US-ASCII); other single-byte charsets through the parser's
// table of the 256 bytes; the rest (multi-byte charsets, UTF-32) converted to
// UTF-8 on the way in. The encoding comes from the first bytes (see
// XmlEncodingSniffer.h), so the document's start is held back until its
// declaration is whole. An encoding nobody knows is an error that names it.
//
// One reader per document; not thread-safe (one thread feeds it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Expected.h"
#include "base/Utf8Transcoder.h"
#include "news/PubDateParser.h"
#include "news/RSSItem.h"

struct XML_ParserStruct;

namespace ulvo {

inline constexpr const char* kRSSParserErrorDomain = "RSSParserErrorDomain";
namespace rsserror {
inline constexpr long kMalformed = 1;        // not well-formed XML (message: where and what)
inline constexpr long kNotRss = 2;           // well-formed, but no "rss" end tag
inline constexpr long kUnknownEncoding = 3;  // an encoding no converter knows
}  // namespace rsserror

class RSSFeedReader {
  public:
    RSSFeedReader();
    ~RSSFeedReader();
    RSSFeedReader(const RSSFeedReader&) = delete;
    RSSFeedReader& operator=(const RSSFeedReader&) = delete;

    // Reads the next piece of the document. Returns false once the document
    // is known to be malformed; later pieces are then ignored.
    bool feed(std::string_view piece);
    // Ends the document: the items in document order, or the error.
    Expected<std::vector<RSSItem>> finish();
    // True once the feed is complete (its "rss" end tag was read).
    bool isComplete() const { return complete_; }

    // A whole document at once.
    static Expected<std::vector<RSSItem>> parse(std::string_view document);

  private:
    struct ParserDeleter {
        void operator()(XML_ParserStruct* parser) const;
    };

    // What an element is to the reader (an item, a field, the feed's end).
    enum class Element : unsigned char;
    static Element elementNamed(const char* name);

    static void onStart(void* user, const char* name, const char** attributes);
    static void onEnd(void* user, const char* name);
    static void onText(void* user, const char* text, int length);

    void startElement(Element element);
    void endElement();
    // Room for `length` more bytes of text; out of line, so that onText
    // stays short.
    [[gnu::noinline]] void growTextBuffer(std::size_t length);
    void updateCollecting();
    void setField(Element element);
    // The URL of a field's text, or null when the text is not a reference.
    RSSItem::SharedUrl parseUrl(std::string_view text);
    bool recordParserError();
    // Settles how the document is read once its first bytes tell; false
    // while they do not yet (or on an error).
    bool chooseEncoding(bool complete);
    // Hands bytes of the document (after the held-back start) to the parser.
    bool consume(std::string_view piece);
    bool parseUtf8(std::string_view piece);

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    // The document's first bytes, until the encoding is known.
    std::string head_;
    bool encodingChosen_ = false;
    std::string encodingName_;
    std::optional<Utf8Transcoder> transcoder_;
    std::string converted_;
    // The open elements, innermost last.
    std::vector<Element> openElements_;
    // The items read so far; while `inItem_`, the last one is being filled,
    // from its start tag to its end tag only, so that elements after it
    // (channel fields after the items) leave it alone.
    std::vector<RSSItem> items_;
    bool inItem_ = false;
    // The text collector: emptied at every start tag; a field takes what it
    // holds at the field's end tag. Its first `textLength_` bytes are the
    // text; the buffer only grows, so a feed's fields are collected without
    // allocating.
    std::string textBuffer_;
    std::size_t textLength_ = 0;
    bool collectingText_ = false;
    // The block of URLs being filled: a feed's URL fields share blocks, one
    // allocation for many URLs rather than one each. A block lives as long as
    // any item points into it.
    std::shared_ptr<std::vector<Url>> urlBlock_;
    PubDateParser dates_;
    bool complete_ = false;
    bool finished_ = false;
    std::optional<Error> error_;
};

}  // namespace ulvo
