// ulvoctl feed FILE|URL: reads a news feed as the news list does and prints
// its items as JSON.
#include <cstdio>
#include <fstream>
#include <optional>

#include "CommandLine.h"
#include "Commands.h"
#include "base/Json.h"
#include "base/Url.h"
#include "news/RSSFeedReader.h"
#include "news/RSSParser.h"
#include "platform/headless/HeadlessMainQueue.h"

namespace ulvo::tool {

namespace {

// Files are fed to the reader in 64 KiB pieces.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr double kFetchTimeoutSeconds = 90;  // beyond the request's own 60 s

bool isWebAddress(const std::string& text) {
    // Only a parsed address with an http or https scheme is fetched. Anything else, including text
    // that does not parse, is read as a file path.
    const auto url = Url::parse(text);
    return url && url->scheme() && (*url->scheme() == "http" || *url->scheme() == "https");
}

// Streams the file through the reader, as the HTTP body would arrive.
Expected<std::vector<RSSItem>> readFile(const std::string& path) {
    // Binary mode passes the bytes to the reader unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CommandError("cannot read " + path);
    RSSFeedReader reader;
    std::string piece(kReadPiece, '\0');
    while (file) {
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        // A read that returns no bytes means end of file.
        if (count == 0) break;
        // When the reader refuses a piece, reading stops and finish() gives the outcome.
        if (!reader.feed(std::string_view(piece.data(), count))) break;
    }
    // bad() is a real read error. The fail state that comes with a short read at end of file is
    // not.
    if (file.bad()) throw CommandError("cannot read " + path);
    return reader.finish();
}

Expected<std::vector<RSSItem>> fetch(ToolPlatform& tool, const std::string& url) {
    // Waiting needs the headless queue that ToolPlatform installs.
    auto* mainQueue = dynamic_cast<HeadlessMainQueue*>(&tool.platform().mainQueue());
    if (!mainQueue) throw CommandError("no main queue to wait on");
    // Filled by either the success callback or the failure callback.
    std::optional<Expected<std::vector<RSSItem>>> outcome;
    HttpRequest request;
    request.url = url;
    const HttpRequestHandle fetching = RSSParser::parseRSSFeedForRequest(
        std::move(request), [&outcome](std::vector<RSSItem> items) { outcome = std::move(items); },
        [&outcome](const Error& error) { outcome = error; }, tool.platform());
    // Runs the queue until a callback fires or 90 s pass; a timeout fails the command.
    if (!mainQueue->runUntil([&outcome] { return outcome.has_value(); }, kFetchTimeoutSeconds)) {
        throw CommandError("no answer from " + url);
    }
    return std::move(*outcome);
}

}  // namespace

int runFeed(const std::vector<std::string>& words) {
    const Arguments arguments(words, kCommonValued);
    arguments.allowOnly({});
    const std::string& source = arguments.require(0, "FILE or URL");
    if (arguments.positional().size() > 1) throw UsageError("one FILE or URL only");
    ToolPlatform tool(arguments);
    // Addresses are fetched over HTTP, anything else is read from disk; both return the same
    // result type.
    const auto items = isWebAddress(source) ? fetch(tool, source) : readFile(source);
    if (!items.hasValue()) throw CommandError(items.error().describe());
    Array list;
    list.reserve(items.value().size());
    // Each item is turned into a value, and all of them are printed as one JSON array.
    for (const auto& item : items.value())
        list.push_back(item.toValue());
    std::printf("%s\n", json::encode(Value(std::move(list)), {.pretty = true}).c_str());
    return kSuccess;
}

}  // namespace ulvo::tool
