// ulvoctl favorites list | add | remove | move: the store operations on the
// app home's favourites file.
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "base/Json.h"
#include "weather/WZFavoriteViewController.h"

namespace ulvo::tool {

namespace {

std::size_t parseIndex(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        // Non-numeric text or values out of range throw, and the catch turns that into the usage
        // error below.
        const unsigned long index = std::stoul(text, &used);
        // The whole text must be consumed: "3x" stops after one character and is rejected.
        if (used == text.size()) return index;
    } catch (const std::exception&) {
    }
    throw UsageError(std::string("bad ") + what + ": " + text);
}

// Waits for the store's writer: the command ends once the file has the change.
int saved(WZFavoriteViewController& store) {
    // Exits 1 naming the favourites file when the write does not succeed.
    if (!store.flush()) throw CommandError("cannot save " + store.favoritesPath().string());
    return kSuccess;
}

}  // namespace

int runFavorites(const std::vector<std::string>& words) {
    const Arguments arguments(words, kCommonValued);
    arguments.allowOnly({});
    const std::string& verb = arguments.require(0, "a favorites command (list, add, remove, move)");
    if (verb == "list") {
        // Only looks: an unreadable file is reported and left for the app.
        ToolPlatform tool(arguments, ToolPlatform::Access::ReadOnly);
        // list reads the file directly from the home instead of going through the shared store.
        const auto records = WZFavoriteViewController::readFavorites(
            WZFavoriteViewController::favoritesPath(tool.platform().home()));
        if (!records.hasValue()) throw CommandError(records.error().message + "; left as it is");
        std::printf("%s\n", json::encode(Value(records.value()), {.pretty = true}).c_str());
        return kSuccess;
    }
    ToolPlatform tool(arguments);
    // The shared store serves add, remove and move.
    const auto store = WZFavoriteViewController::sharedWZFavoriteManager(tool.platform());
    if (verb == "add") {
        const Value record = Value::dict(
            {{"title", arguments.require(1, "TITLE")}, {"url", arguments.require(2, "URL")}});
        // A record already in the store is refused instead of being added twice.
        if (store->isFavorite(record))
            throw CommandError("already a favourite: " + record["url"].stringOr(""));
        store->addFavorite(record);
        return saved(*store);
    }
    if (verb == "remove") {
        // The removal record carries only the URL.
        const Value record = Value::dict({{"url", arguments.require(1, "URL")}});
        if (!store->isFavorite(record))
            throw CommandError("not a favourite: " + record["url"].stringOr(""));
        store->removeFavorite(record);
        return saved(*store);
    }
    if (verb == "move") {
        const std::size_t from = parseIndex(arguments.require(1, "FROM"), "FROM");
        const std::size_t to = parseIndex(arguments.require(2, "TO"), "TO");
        // Both positions must be below the count: with 3 favourites, 0 to 2 are valid and the
        // message reads "0 to 3 (exclusive)".
        if (from >= store->favorites().size() || to >= store->favorites().size()) {
            throw CommandError("positions run from 0 to " +
                               std::to_string(store->favorites().size()) + " (exclusive)");
        }
        store->moveFavorite(from, to);
        return saved(*store);
    }
    throw UsageError("unknown favorites command " + verb);
}

}  // namespace ulvo::tool
