// ulvoctl hits count | list | send | clear
// ulvoctl xiti hit [--page P] [--level2 L] [--param KEY=VALUE ...] [--click NAME --type N]
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATParams.h"
#include "ATiOSLib/ATTag.h"
#include "ATiOSLib/ATTagOperation.h"
#include "ATiOSLib/ATTools.h"
#include "CommandLine.h"
#include "Commands.h"
#include "base/DateFormat.h"
#include "base/Json.h"

namespace ulvo::tool {

namespace {

// The tag of the app home, run over a scratch copy of the home's user
// defaults and crash mark: building a hit moves the visit bookkeeping on, and
// a tool must not change what the app's next hit says. The offline store is
// the home's own.
class ScratchTag {
  public:
    // Implements `ulvoctl hits` and `ulvoctl xiti hit` over the XITI tag library. ScratchTag gives
    // those commands an ATTag whose platform reads a temporary copy of the home's preferences and
    // crash mark, and it removes that copy when it goes out of scope. runHits counts, lists or
    // clears the stored hits directly through ATDbHelper on the real home. It hands send to
    // hitsSend, which flushes the store through a scratch tag and waits for the tag's operation
    // queue. runXiti turns the options into ATParams, builds the hit for the page and prints it
    // whole or as the pieces the hit queue would send.
    explicit ScratchTag(const Arguments& arguments) {
        const AppHome home = arguments.option("--home") ? AppHome(*arguments.option("--home"))
                                                        : AppHome::defaultHome();
        // mkdtemp replaces the XXXXXX in this array in place, so afterwards pattern names the
        // created folder.
        char pattern[] = "/tmp/ulvoctl-xiti-XXXXXX";
        if (!::mkdtemp(pattern)) throw CommandError("cannot create a scratch folder");
        scratch_ = pattern;
        const AppHome copy(scratch_);
        std::error_code ec;
        // Copy errors are collected in ec and not raised, so a home without preferences or crash
        // mark still yields a scratch home.
        std::filesystem::create_directories(copy.preferences(), ec);
        std::filesystem::create_directories(copy.documents(), ec);
        std::filesystem::copy(home.preferences(), copy.preferences(),
                              std::filesystem::copy_options::recursive, ec);
        std::filesystem::copy(home.documents() / "ATCrash.txt", copy.documents() / "ATCrash.txt",
                              ec);

        // The scratch platform takes the scratch folder as --home and keeps the caller's
        // --info-plist, so it reads the same bundle information.
        std::vector<std::string> words = {"--home", scratch_.string()};
        if (const auto info = arguments.option("--info-plist")) {
            words.insert(words.end(), {"--info-plist", *info});
        }
        tool_ = std::make_unique<ToolPlatform>(Arguments(words, kCommonValued));
        Platform& platform = tool_->platform();
        // The database helper is given the real home's application support path, so the offline
        // hits read, stored or sent are the app's own.
        tag_ = ATTag::fromBundle(
            ATServices::of(platform),
            std::make_shared<ATDbHelper>(home.applicationSupport() / "ATInternet.sqlite",
                                         platform.bundle().directory() / "ATInternet.sqlite"),
            std::make_shared<ATTagClassSettings>());
    }
    ~ScratchTag() {
        // Release order matters: the tag was built on the tool's platform, and that platform reads
        // the scratch folder removed last.
        tag_.reset();
        tool_.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
    ScratchTag(const ScratchTag&) = delete;
    ScratchTag& operator=(const ScratchTag&) = delete;

    Platform& platform() { return tool_->platform(); }
    ATTag& tag() { return *tag_; }
    std::shared_ptr<ATTag> tagPtr() const { return tag_; }

  private:
    std::filesystem::path scratch_;
    std::unique_ptr<ToolPlatform> tool_;
    std::shared_ptr<ATTag> tag_;
};

void printJson(const Value& value) {
    std::printf("%s\n", json::encode(value, {.pretty = true}).c_str());
}

int hitsSend(const Arguments& arguments) {
    ScratchTag scratch(arguments);
    ATTag& tag = scratch.tag();
    const int before = tag.getNbHitsOffline();
    // Mode 2 keeps a hit that fails again; the flush sends in stored order.
    tag.setOfflineMode(2);
    tag.sendNow();
    // sendNow only queues the work; waiting for the queue makes the after count include every
    // attempt.
    tag.operationQueue().waitUntilAllOperationsAreFinished();
    const int after = tag.getNbHitsOffline();
    // With 5 hits before and 2 still stored, this prints sent 3, stored 2 and exits with kFailure.
    printJson(Value::dict({{"sent", before - after}, {"stored", after}}));
    return after == 0 ? kSuccess : kFailure;
}

}  // namespace

int runHits(const std::vector<std::string>& words) {
    const Arguments arguments(words, kCommonValued);
    arguments.allowOnly({});
    const std::string& verb = arguments.require(0, "a hits command (count, list, send, clear)");
    if (arguments.positional().size() > 1)
        throw UsageError("unexpected " + arguments.positional()[1]);
    // send returns before this function builds a ToolPlatform, because ScratchTag builds its own.
    if (verb == "send") return hitsSend(arguments);
    if (verb != "count" && verb != "list" && verb != "clear") {
        throw UsageError("unknown hits command " + verb);
    }
    ToolPlatform tool(arguments);
    // The real home's store is used directly here; count, list and clear go through no scratch
    // copy.
    ATDbHelper& store = *ATDbHelper::shared(tool.platform());
    if (verb == "count") {
        std::printf("%d\n", store.getNbHitsOffline());
    } else if (verb == "list") {
        Array rows;
        for (const ATHit& hit : store.readAllHits()) {
            // olt is read back from the hit URL's text; a hit without one gets null.
            const auto olt = ATDbHelper::dateFromHitText(hit.hitUrl);
            rows.push_back(Value::dict({{"id", hit.hitId},
                                        {"olt", olt ? Value(formatIso8601(*olt)) : Value::null()},
                                        {"hit", hit.hitUrl}}));
        }
        printJson(Value(std::move(rows)));
    } else {
        // The count is taken before deleting, so the printed number is what was removed.
        const int count = store.getNbHitsOffline();
        store.deleteHitsFromDatabase();
        printJson(Value::dict({{"deleted", count}}));
    }
    return kSuccess;
}

int runXiti(const std::vector<std::string>& words) {
    std::vector<std::string> valued = kCommonValued;
    valued.insert(valued.end(), {"--page", "--level2", "--param", "--click", "--type"});
    const Arguments arguments(words, valued);
    arguments.allowOnly({"--page", "--level2", "--param", "--click", "--type"});
    if (arguments.require(0, "a xiti command (hit)") != "hit") {
        throw UsageError("unknown xiti command " + arguments.positional()[0]);
    }
    if (arguments.positional().size() > 1)
        throw UsageError("unexpected " + arguments.positional()[1]);
    const auto click = arguments.option("--click");
    const auto type = arguments.option("--type");
    // --click and --type come together or not at all.
    if (click.has_value() != type.has_value()) throw UsageError("--click and --type go together");
    int clickType = 0;
    if (type) {
        // stoi skips leading whitespace and stops at the first non-digit, so used must equal the
        // length: "3" passes, "3x" and "" do not, and a thrown exception is turned into used 0.
        std::size_t used = 0;
        try {
            clickType = std::stoi(*type, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != type->size()) throw UsageError("--type needs a whole number");
    }

    ScratchTag scratch(arguments);
    ATParams params(scratch.tagPtr());
    if (const auto page = arguments.option("--page")) params.setPage(*page);
    if (const auto level2 = arguments.option("--level2")) params.setLevel2(*level2);
    for (const auto& parameter : arguments.options("--param")) {
        const auto equals = parameter.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("--param needs KEY=VALUE, not " + parameter);
        }
        params.put(parameter.substr(0, equals), parameter.substr(equals + 1));
    }
    // The click's level2 is the --level2 value, or empty when none was given.
    if (click) params.xt_click(arguments.option("--level2").value_or(""), *click, clickType);

    const Dictionary parameters = params.params();
    const std::string hit = scratch.tag().hitForPage("", &parameters);
    const Date now = scratch.platform().clock().now();
    // What the hit queue would do with it: whole, or in pieces.
    const std::string working = ATTagOperation::workingCopy(hit, now, scratch.tag().offlineMode());
    // The length test uses the working copy for the tag's offline mode, while a hit that fits is
    // printed as built.
    if (working.size() <= ATTools::kMaxHitLength) {
        std::printf("%s\n", hit.c_str());
        return kSuccess;
    }
    const auto pieces = ATTools::splitHit(working, now);
    // Every element but the last is printed, each preceded by the text of the last element of
    // splitHit's result.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::printf("%s%s\n", pieces.back().c_str(), pieces[i].c_str());
    }
    return kSuccess;
}

}  // namespace ulvo::tool
