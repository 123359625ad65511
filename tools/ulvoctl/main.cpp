// ulvoctl: inspect and drive Ulvo's stores and logic from a shell. JSON goes
// to stdout; exit 0 on success, 1 on failure (one line on stderr), 2 on a
// usage error.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"

namespace ulvo::tool {

// Provides ulvoctl's entry point and its table of commands. commandGroups builds the list once, on
// first call, and each group holds a name, a one-line summary, a usage text and the function that
// runs it. printHelp and main both walk the list in this order. main first takes the shared
// options from in front of the command, then handles help and version. It then finds the group
// named by the first word, appends the taken options behind that group's own words and runs it. A
// UsageError ends with the group's usage and kUsage, and any other std::exception ends with
// kFailure.
const std::vector<CommandGroup>& commandGroups() {
    static const std::vector<CommandGroup> groups = {
        {"config", "show the application configuration or one key path",
         "ulvoctl config show [--env NAME]\n"
         "ulvoctl config lookup KEYPATH\n"
         "  show: builds the configuration as the app does at launch (built-ins of the\n"
         "  environment, then the remote document from the cache or the network) and\n"
         "  prints the environment, the four switches and the whole configuration.\n"
         "  lookup: prints the JSON value at KEYPATH; exits 1 when there is none.",
         &runConfig},
        {"defaults", "read and change the user defaults of the app home",
         "ulvoctl defaults list\n"
         "ulvoctl defaults get KEY\n"
         "ulvoctl defaults set KEY JSON\n"
         "ulvoctl defaults remove KEY\n"
         "  list and get only look: a settings file they cannot read is reported (exit 1)\n"
         "  and left as it is; set and remove move it aside and start empty, as the app does.",
         &runDefaults},
        {"favorites", "list and change the favourites file of the app home",
         "ulvoctl favorites list\n"
         "ulvoctl favorites add TITLE URL\n"
         "ulvoctl favorites remove URL\n"
         "ulvoctl favorites move FROM TO\n"
         "  list prints the records in file order (newest first); positions count from 0.\n"
         "  list only looks: a file it cannot read is reported (exit 1) and left as it is;\n"
         "  the other commands move it aside and start empty, as the app does.",
         &runFavorites},
        {"feed", "read a news feed (a file or a URL) and print its items",
         "ulvoctl feed FILE|URL\n"
         "  Reads the RSS feed in FILE, or fetches it from an http(s) URL (the media\n"
         "  type must be application/xml, text/xml or application/rss+xml), and prints\n"
         "  its items as a JSON array: one object per item, keyed by the item's field\n"
         "  names (title, itemDescription, content, link, commentsLink, commentsFeed,\n"
         "  commentsCount, pubDate, author, guid, wzImage); pubDate in ISO 8601 (UTC);\n"
         "  absent fields are left out. A fetch or parse failure exits 1.",
         &runFeed},
        {"hits", "inspect, send or clear the XITI offline hit store",
         "ulvoctl hits count\n"
         "ulvoctl hits list\n"
         "ulvoctl hits send\n"
         "ulvoctl hits clear\n"
         "  count: the number of stored hits. list: JSON rows of id, olt (the time of the\n"
         "  hit's first attempt, ISO 8601, null when it has none) and hit. send: replays\n"
         "  the stored hits in order; a hit that fails again stays stored; prints the\n"
         "  numbers sent and still stored, exits 1 when any is left. clear: deletes them.",
         &runHits},
        {"xiti", "build the XITI hit the app would send, without sending it",
         "ulvoctl xiti hit [--page P] [--level2 L] [--param KEY=VALUE ...]\n"
         "                 [--click NAME --type N]\n"
         "  Builds the hit that sending a tag with these parameters would queue (visit,\n"
         "  device and identifier parameters as the app home gives them; the home is\n"
         "  not changed) and prints its URL, or, when it would be split, the URL of each\n"
         "  piece, one per line. --click makes it a click of type N (0 navigation,\n"
         "  1 exit, 2 download, 3 action) named NAME.",
         &runXiti},
        {"serve", "serve a folder over HTTP on 127.0.0.1 (development servers)",
         "ulvoctl serve config [--root DIR] [--port 4567]\n"
         "ulvoctl serve demo [--root DIR] [--port 8089]\n"
         "  Serves the files of DIR (default: the sample configuration folder) with\n"
         "  Last-Modified and If-Modified-Since (304) support, one log line per request.\n"
         "  demo: the demo weather site and news feed (resources/demo), which\n"
         "  resources/demo/Info.plist points the app at.",
         &runServe},
        {"spring", "the Spring measurement: transport text, request URL, offline buffer",
         "ulvoctl spring encode JSON\n"
         "ulvoctl spring url JSON [--time MS]\n"
         "ulvoctl spring buffer\n"
         "  encode: prints the transport text of a JSON value.\n"
         "  url: prints the request URL for one event (a JSON object), as a live request\n"
         "  of the app would send it; --time gives the time in milliseconds since 1970\n"
         "  (default now).\n"
         "  buffer: prints the events waiting in the offline buffer of the app home, oldest\n"
         "  first, as JSON (value and createTime).",
         &runSpring},
        {"policy", "decide a weather page navigation, or show the page's lists",
         "ulvoctl policy --url URL [--main URL] --kind K\n"
         "ulvoctl policy --lists\n"
         "  Decides as the home weather page (on top of its stack) would, with the\n"
         "  hosts of the bundle information, and prints\n"
         "  {\"decision\": \"allow\"|\"cancel\",\n"
         "   \"then\": \"none\"|\"load\"|\"browser\"|\"system\",\n"
         "   \"url\": the follow-up's URL, empty with none}.\n"
         "  K: 0 link, 1 form, 2 back/forward, 3 reload, 4 form resubmitted, -1 other.\n"
         "  --main: the main document's URL (default: URL; another one is a sub-frame).\n"
         "  --lists: prints prefixesToAlwaysOpenInMain, homeURLArray, pagesExceptionsArray.",
         &runPolicy},
        {"adtags", "list or add the stored ad tags and their expiry",
         "ulvoctl adtags list\n"
         "ulvoctl adtags add TAG... [--ttl SECONDS]\n"
         "  list: every stored tag with its expiry date and whether it has expired\n"
         "  (nothing is dropped).\n"
         "  add: stores each tag not stored yet, expiring in SECONDS (default 1800, as\n"
         "  an audience fetch does); a stored tag keeps its expiry. Then lists.",
         &runAdtags},
    };
    return groups;
}

namespace {

void printHelp() {
    std::printf(
        "Usage: ulvoctl [--home DIR] [--info-plist PATH] COMMAND ... [--help]\n"
        "  or:  ulvoctl --help | --version\n\n"
        "Inspects and drives Ulvo's stores and logic from a shell. JSON goes to\n"
        "stdout; exits 0 on success, 1 on failure (one line on stderr), 2 on a\n"
        "usage error.\n\ncommands:\n");
    // %-10s pads each name to ten columns so the summaries line up; "favorites", nine letters, is
    // the longest name.
    for (const auto& group : commandGroups())
        std::printf("  %-10s %s\n", group.name, group.summary);
    std::printf(
        "\noptions (before or after the command):\n"
        "  --home DIR         the app home (default $XDG_DATA_HOME/ulvo)\n"
        "  --info-plist PATH  the bundle information (default $ULVO_INFO_PLIST, else\n"
        "                     Info.plist of the installed resources, share/ulvo)\n"
        "  --help             prints this help, or a command's usage after it\n"
        "  --version          prints the program's version\n\n"
        "Run `ulvoctl COMMAND --help` for a command's usage.\n");
}

// The words before the command: options every command takes, moved behind
// the command's own words (`ulvoctl --home DIR favorites list` is
// `ulvoctl favorites list --home DIR`). Stops at the first other word.
std::vector<std::string> takeGlobalOptions(std::vector<std::string>& words) {
    std::vector<std::string> globals;
    std::size_t i = 0;
    // The scan stops at the first word not starting with "--" and at a bare "--".
    for (; i < words.size() && words[i].starts_with("--") && words[i] != "--"; ++i) {
        const std::string& word = words[i];
        const std::string name = word.substr(0, word.find('='));
        // An unknown option also ends the scan and stays in place, so main reports it as an
        // unknown option.
        if (std::find(kCommonValued.begin(), kCommonValued.end(), name) == kCommonValued.end()) {
            break;
        }
        globals.push_back(word);
        // "--home=/h" carries its own value; "--home /h" takes the next word as the value.
        if (name == word) {
            // A trailing option without a value is a usage error before any command is chosen.
            if (i + 1 >= words.size()) throw UsageError(word + " needs a value");
            globals.push_back(words[++i]);
        }
    }
    // ["--home", "/h", "favorites", "list"] leaves ["favorites", "list"] and returns ["--home",
    // "/h"].
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
    return globals;
}

}  // namespace
}  // namespace ulvo::tool

int main(int argc, char** argv) {
    using namespace ulvo::tool;
    // argv[0], the program's name, is not a word.
    std::vector<std::string> words(argv + 1, argv + argc);
    std::vector<std::string> globals;
    try {
        globals = takeGlobalOptions(words);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ulvoctl: %s (see ulvoctl --help)\n", e.what());
        // No command has been chosen yet, so only the general hint is printed.
        return kUsage;
    }
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printHelp();
        // A bare `ulvoctl` prints the help but exits kUsage; asking for help exits kSuccess.
        return words.empty() ? kUsage : kSuccess;
    }
    // --version counts only as the first word after the global options; elsewhere it is unknown or
    // the command's to judge.
    if (words[0] == "--version") {
        std::printf("ulvoctl %s\n", ULVO_VERSION);
        return kSuccess;
    }
    // The first group whose name equals the first word runs, and the loop returns from inside in
    // every case.
    for (const auto& group : commandGroups()) {
        if (words[0] != group.name) continue;
        std::vector<std::string> rest(words.begin() + 1, words.end());
        // Each command therefore sees the global options after its own positional words.
        rest.insert(rest.end(), globals.begin(), globals.end());
        // A --help or -h anywhere in these words, even where it stands as an option's value,
        // prints the group's usage instead of running it.
        for (const auto& word : rest) {
            if (word == "--help" || word == "-h") {
                std::printf("usage:\n%s\n", group.usage);
                return kSuccess;
            }
        }
        try {
            // The command's return value becomes the process exit status.
            return group.run(rest);
        } catch (const UsageError& e) {
            // A usage error prints the group's name, the message and the full usage text on
            // stderr.
            std::fprintf(stderr, "ulvoctl %s: %s\nusage:\n%s\n", group.name, e.what(), group.usage);
            return kUsage;
        } catch (const std::exception& e) {
            // Any other std::exception prints one line with the group's name and its message.
            std::fprintf(stderr, "ulvoctl %s: %s\n", group.name, e.what());
            return kFailure;
        }
    }
    // An unmatched first word is called an option when it starts with '-', otherwise a command:
    // `ulvoctl --bogus` reports "unknown option --bogus".
    std::fprintf(stderr, "ulvoctl: unknown %s %s (see ulvoctl --help)\n",
                 words[0].starts_with("-") ? "option" : "command", words[0].c_str());
    return kUsage;
}
