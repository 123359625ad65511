// ulvoctl spring encode | url | buffer
#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "Commands.h"
#include "base/Json.h"
#include "spring/KMSException.h"
#include "spring/KMSPersistentRingBuffer.h"
#include "spring/Spring.h"
#include "tracking/WZSpringTrackingAdapter.h"

namespace ulvo::tool {

namespace {

// Implements `ulvoctl spring`. runSpring checks the options and dispatches on the verb. encode
// prints the Spring transport text of a JSON value. url builds the app's own Spring object on the
// home's platform and prints the request URL for one event. buffer prints the entries of the
// home's persistent ring buffer. JSON arguments go through decodeJson, which turns a parse failure
// into a UsageError, while a KMSException from the Spring code becomes a CommandError, so bad
// input and failures inside the measurement code are reported apart.
Value decodeJson(const std::string& text) {
    auto value = json::decode(text);
    if (!value.hasValue()) throw UsageError("not JSON: " + value.error().message);
    return std::move(value).value();
}

// Milliseconds since 1970 as given on the command line.
Date parseMilliseconds(const std::string& text) {
    char* end = nullptr;
    const long long milliseconds = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test because strtoll then stops at once with *end already '\0';
    // "1500" gives 1.5 seconds, while "15s", "-1" and "" are usage errors.
    if (text.empty() || *end != '\0' || milliseconds < 0) {
        throw UsageError("--time takes whole milliseconds since 1970, not " + text);
    }
    return Date{static_cast<double>(milliseconds) / 1000.0};
}

int encodeCommand(const Arguments& arguments) {
    const Value value = decodeJson(arguments.require(1, "JSON"));
    try {
        std::printf("%s\n", Spring::sf(value).c_str());
    } catch (const KMSException& e) {
        throw CommandError(e.what());
    }
    return kSuccess;
}

int urlCommand(const Arguments& arguments) {
    const Value event = decodeJson(arguments.require(1, "JSON"));
    // Arrays and other non-object JSON are refused before any platform is built.
    if (!event.isDictionary()) throw UsageError("the event must be a JSON object");
    ToolPlatform tool(arguments);
    // The app's own measurement object: its site, application and device.
    const auto spring = Spring::initWithSiteAndApplication(
        WZSpringTrackingAdapter::kSite, WZSpringTrackingAdapter::kApplication, {}, std::nullopt,
        SpringServices::of(tool.platform()));
    // --time, when given, replaces the platform clock as the request's time.
    const Date now = arguments.option("--time") ? parseMilliseconds(*arguments.option("--time"))
                                                : tool.platform().clock().now();
    try {
        std::printf("%s\n",
                    spring->createRequest({spring->generateEventObject(event)}, now).c_str());
    } catch (const KMSException& e) {
        throw CommandError(e.what());
    }
    return kSuccess;
}

int bufferCommand(const Arguments& arguments) {
    ToolPlatform tool(arguments);
    // The file is the home's library folder, then Spring's buffer directory, then the buffer file
    // name without its first character.
    const auto file = tool.platform().home().library() / std::string(Spring::kBufferDirectory) /
                      std::string(KMSPersistentRingBuffer::kBufferFileName).substr(1);
    Array entries;
    try {
        for (const auto& entry : KMSPersistentRingBuffer::readEntries(file)) {
            entries.push_back(Value::dict(
                {{"value", entry->value()}, {"createTime", Value(entry->createTime())}}));
        }
    } catch (const KMSException& e) {
        // An unreadable buffer ends the command with the exception's reason and prints no partial
        // list.
        throw CommandError(e.reason());
    }
    std::printf("%s\n", json::encode(Value(std::move(entries)), {.pretty = true}).c_str());
    return kSuccess;
}

}  // namespace

int runSpring(const std::vector<std::string>& words) {
    std::vector<std::string> valued = kCommonValued;
    valued.push_back("--time");
    const Arguments arguments(words, valued);
    const std::string& verb = arguments.require(0, "a spring command (encode, url, buffer)");
    // Every verb accepts --time as a valued option, so this check runs before allowOnly and turns
    // it into a usage error for encode and buffer.
    if (verb != "url" && arguments.option("--time")) {
        throw UsageError("--time goes with spring url");
    }
    arguments.allowOnly({"--time"});
    if (verb == "encode") return encodeCommand(arguments);
    if (verb == "url") return urlCommand(arguments);
    if (verb == "buffer") return bufferCommand(arguments);
    throw UsageError("unknown spring command " + verb);
}

}  // namespace ulvo::tool
