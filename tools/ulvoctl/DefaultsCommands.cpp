// ulvoctl defaults list | get | set | remove
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "base/Json.h"

namespace ulvo::tool {

int runDefaults(const std::vector<std::string>& words) {
    const Arguments arguments(words, kCommonValued);
    arguments.allowOnly({});
    const std::string& verb = arguments.require(0, "a defaults command (list, get, set, remove)");
    // Only list and get count as looking; set and remove write.
    const bool looking = verb == "list" || verb == "get";
    // A command that only looks leaves an unreadable file for the app.
    ToolPlatform tool(arguments,
                      looking ? ToolPlatform::Access::ReadOnly : ToolPlatform::Access::ReadWrite);
    UserDefaults& defaults = tool.platform().defaults();
    // Looking commands report an unreadable file. Under ReadOnly it stays where it is for the app
    // to handle.
    if (looking && defaults.unreadableError()) {
        throw CommandError(defaults.file().string() + " cannot be read (" +
                           defaults.unreadableError()->message + "); left as it is");
    }
    if (verb == "list") {
        std::printf("%s\n", json::encode(Value(defaults.storedValues()), {.pretty = true}).c_str());
        return kSuccess;
    }
    // list has already returned, so every remaining verb needs a key.
    const std::string& key = arguments.require(1, "KEY");
    if (verb == "get") {
        const Value value = defaults.objectForKey(key);
        if (value.isAbsent()) throw CommandError("no value for key " + key);
        std::printf("%s\n", json::encode(value, {.pretty = true}).c_str());
        return kSuccess;
    }
    if (verb == "set") {
        // The third positional word is read as JSON, for example '{"a":1}' or '"text"'.
        const auto value = json::decode(arguments.require(2, "JSON"));
        if (!value.hasValue()) throw UsageError("not JSON: " + value.error().message);
        // A top-level null is refused; remove is the way to delete a key.
        if (value.value().isNull()) throw UsageError("null cannot be stored; use remove");
        defaults.setObject(value.value(), key);
        // Reading the value back shows whether storing dropped part of it; if it differs, the
        // command fails before writing.
        if (defaults.objectForKey(key) != value.value()) {
            throw CommandError("the value has no property-list form (a null inside?)");
        }
        // The file is written now, so a failed write exits 1 naming the file.
        if (!defaults.flush()) throw CommandError("cannot write " + defaults.file().string());
        return kSuccess;
    }
    if (verb == "remove") {
        // The key is not checked for existence before it is removed.
        defaults.removeObjectForKey(key);
        if (!defaults.flush()) throw CommandError("cannot write " + defaults.file().string());
        return kSuccess;
    }
    throw UsageError("unknown defaults command " + verb);
}

}  // namespace ulvo::tool
