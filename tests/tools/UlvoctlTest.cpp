// ulvoctl as a user runs it: exit codes, JSON on stdout, one-line errors.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unicode/uvernum.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/Json.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/linux/CurlHttpClient.h"
#include "support/BinaryPlist.h"
#include "support/Process.h"
#include "support/SourceTree.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

// Every test gets its own empty temporary home, removed when the test ends.
class UlvoctlTest : public ::testing::Test {
  protected:
    // Arguments are taken by value so the appended --home lands only in this copy; placing it
    // after the command also relies on global options being accepted there, which the next test
    // checks.
    test::ProcessResult run(std::vector<std::string> arguments) {
        arguments.push_back("--home");
        arguments.push_back(home.path().string());
        return test::runProcess(test::builtProgram("tools/ulvoctl/ulvoctl"), arguments);
    }
    test::TemporaryDirectory home;
};

// Help exits 0; usage errors exit 2: an unknown command or option, a missing value, or a value
// that is not valid JSON.
TEST_F(UlvoctlTest, UsageErrorsAndHelp) {
    EXPECT_EQ(run({"--help"}).exitCode, 0);
    EXPECT_EQ(run({"config", "--help"}).exitCode, 0);
    const auto unknown = run({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);
    EXPECT_EQ(run({"config", "show", "--bogus"}).exitCode, 2);
    EXPECT_EQ(run({"defaults", "set", "k"}).exitCode, 2);
    EXPECT_EQ(run({"defaults", "set", "k", "{not json"}).exitCode, 2);
}

TEST_F(UlvoctlTest, GlobalOptionsGoBeforeOrAfterTheCommand) {
    const std::string program = test::builtProgram("tools/ulvoctl/ulvoctl");
    const std::string dir = home.path().string();
    // The favorite is added with --home before the command, so each listing below must find it
    // however the home is spelled.
    const auto added =
        test::runProcess(program, {"--home", dir, "favorites", "add", "Oslo", "http://ulvo.no/o"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // Three spellings: --home=dir, --home after the command, and an explicit --info-plist pointing
    // at the checkout's own Info.plist.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--home=" + dir, "favorites", "list"},
          {"favorites", "list", "--home", dir},
          {"--info-plist", (test::sourceDirectory() / "resources/Info.plist").string(), "--home",
           dir, "favorites", "list"}}) {
        const auto listed = test::runProcess(program, arguments);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("\"Oslo\""), std::string::npos) << arguments[0];
    }

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string text;
    };
    // The expected text is searched in stdout and stderr together, since each case may print to
    // either stream.
    for (const Case& c : std::vector<Case>{
             {{"--version"}, 0, "ulvoctl "},
             {{"--home", dir, "--help"}, 0, "--version"},
             {{"--home"}, 2, "--home needs a value"},
             {{"--bogus", "favorites", "list"}, 2, "unknown option --bogus"},
         }) {
        const auto result = test::runProcess(program, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0];
        EXPECT_NE((result.out + result.err).find(c.text), std::string::npos)
            << c.arguments[0] << ": " << result.out << result.err;
    }
}

TEST_F(UlvoctlTest, DefaultsRoundTrip) {
    // Values are compared after decoding, so key order and whitespace in the tool's JSON do not
    // matter.
    EXPECT_EQ(run({"defaults", "set", "LastUpdated", R"({"when":[1,2]})"}).exitCode, 0);
    const auto got = run({"defaults", "get", "LastUpdated"});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(json::decode(got.out).value(), json::decode(R"({"when":[1,2]})").value());
    // The home starts empty, so after one set the listing holds exactly one key.
    EXPECT_EQ(json::decode(run({"defaults", "list"}).out).value().size(), 1u);
    EXPECT_EQ(run({"defaults", "remove", "LastUpdated"}).exitCode, 0);
    const auto missing = run({"defaults", "get", "LastUpdated"});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing key exits 1 (not 2, which is for usage errors), and its error message is exactly
    // one line.
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
}

TEST_F(UlvoctlTest, ConfigShowAndLookupAgainstAServer) {
    test::TestServer server;
    // The served document has a default section and a section for version 4.2.0, the version the
    // plist below declares, so both should reach the result.
    server.server().Get(
        "/ulvo-ios-conf-stage.json", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"default":{"TNS":{"active":false}},"4.2.0":{"Extra":{"n":[1,2]}}})",
                          "application/json");
        });
    server.start();
    const std::string plist = (home.path() / "Info.plist").string();
    {
        std::ofstream out(plist);
        out << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>CFBundleShortVersionString</key><string>4.2.0</string>
            <key>CFBundleIdentifier</key><string>no.ulvo.test</string>
            <key>WZConfigurationServerURL</key><string>)"
            << server.url("/") << "</string></dict></plist>";
    }
    // Without --env the environment comes out as WZAppEnvProduction; TNS is false from the served
    // default section, and the other three switches, absent from the served document, come out
    // true.
    const auto shown = run({"config", "show", "--info-plist", plist});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Value out = json::decode(shown.out).value();
    EXPECT_EQ(out["environment"], Value("WZAppEnvProduction"));
    EXPECT_EQ(out["switches"],
              Value::dict({{"XITI", true}, {"TNS", false}, {"GLIMR", true}, {"Answers", true}}));
    // Extra exists only in the 4.2.0 section, so finding it shows the version section was merged
    // in.
    EXPECT_EQ(out["configuration"]["Extra"]["n"], Value::list({1, 2}));

    const auto staged = run({"config", "show", "--env", "WZAppEnvStage", "--info-plist", plist});
    // WZConfigurationExample is not in the served document, so with --env WZAppEnvStage this value
    // must come from somewhere other than this server.
    EXPECT_EQ(json::decode(staged.out).value()["configuration"]["WZConfigurationExample"],
              Value(true));

    // lookup takes a dotted path into the configuration: Extra.n resolves to [1,2], and a path
    // that is absent exits 1.
    EXPECT_EQ(json::decode(run({"config", "lookup", "Extra.n", "--info-plist", plist}).out).value(),
              Value::list({1, 2}));
    EXPECT_EQ(run({"config", "lookup", "No.such", "--info-plist", plist}).exitCode, 1);
}

TEST_F(UlvoctlTest, ServeConfigAnswersConditionalRequests) {
    const auto folder = home.path() / "served";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ulvo-ios-conf-stage.json") << R"({"default":{}})";
    const int port = test::unusedPort();
    const std::string program = test::builtProgram("tools/ulvoctl/ulvoctl");
    // The server runs until it gets a signal, so it is forked and exec'd directly instead of going
    // through runProcess, which waits for the program to end.
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "serve", "config", "--root", folder.c_str(),
              "--port", std::to_string(port).c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit keeps the child from running the test process's exit
        // handlers, and 127 is the shell convention for a command that could not be run.
        _exit(127);
    }
    CurlHttpClient client;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    HttpResult first = client.sendSynchronous(httpGet(base + "/ulvo-ios-conf-stage.json"));
    // The child needs time to start listening: retried every 50 ms, up to 100 times (about 5 s),
    // until a request gets an answer.
    for (int i = 0; i < 100 && !first.hasValue(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first = client.sendSynchronous(httpGet(base + "/ulvo-ios-conf-stage.json"));
    }
    ASSERT_TRUE(first.hasValue());
    EXPECT_EQ(first->statusCode, 200);
    EXPECT_EQ(first->mediaType(), "application/json");
    const auto lastModified = first->header("Last-Modified");
    ASSERT_TRUE(lastModified);

    HttpRequest conditional = httpGet(base + "/ulvo-ios-conf-stage.json");
    // Sending back the same Last-Modified value must give 304; a 1970 date is older than the file,
    // so that request gets the full 200 answer.
    conditional.headers.emplace_back("If-Modified-Since", *lastModified);
    EXPECT_EQ(client.sendSynchronous(conditional)->statusCode, 304);
    conditional.headers[0].second = "Thu, 01 Jan 1970 00:00:00 GMT";
    EXPECT_EQ(client.sendSynchronous(conditional)->statusCode, 200);
    // Paths that climb above the root, whether written plainly or percent-encoded, get the same
    // 404 as a missing file.
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/../../etc/passwd"))->statusCode, 404);
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/%2e%2e/%2e%2e/etc/passwd"))->statusCode, 404);
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/missing.json"))->statusCode, 404);
    // SIGTERM must end the server with exit status 0, not by the signal.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace ulvo

namespace ulvo {
namespace {

TEST_F(UlvoctlTest, FeedReadsFilesInTheirDeclaredEncoding) {
    const std::string fixtures =
        (test::sourceDirectory() / "tests/news/fixtures/encodings/").string();
    // All three fixtures hold the same three titles; the euro sign exists in windows-1252 and
    // ISO-8859-15 but not in ISO-8859-1, so a reader that guessed Latin-1 would fail the third
    // title.
    for (const char* file : {"windows-1252.xml", "iso-8859-15.xml", "utf-32.xml"}) {
        const auto read = run({"feed", fixtures + file});
        ASSERT_EQ(read.exitCode, 0) << file << ": " << read.err;
        const auto items = json::decode(read.out);
        ASSERT_TRUE(items.hasValue()) << read.out;
        EXPECT_EQ(items.value()[0]["title"], Value("Tromsø")) << file;
        EXPECT_EQ(items.value()[1]["title"], Value("Ålesund")) << file;
        EXPECT_EQ(items.value()[2]["title"], Value("Pris: 5 €")) << file;
    }
    const auto unknown = home.path() / "unknown.xml";
    // An encoding the tool does not know exits 1, and the message quotes the declared name.
    std::ofstream(unknown) << "<?xml version=\"1.0\" encoding=\"x-nobody-knows\"?><rss/>";
    const auto refused = run({"feed", unknown.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("unknown encoding \"x-nobody-knows\""), std::string::npos)
        << refused.err;
}

// libcurl and ICU are loaded on first use: when they cannot be (here a
// broken file of each name is found first), what needs them fails with the
// loader's reason, and the program does not crash.
TEST_F(UlvoctlTest, LibrariesThatCannotBeLoadedGiveTheirReason) {
    const auto libraries = home.path() / "broken-libraries";
    std::filesystem::create_directories(libraries);
    // Files named like the libraries' sonames; U_ICU_VERSION_SHORT comes from the ICU headers this
    // test compiles against. With LD_LIBRARY_PATH set to this folder, the loader finds these files
    // first and rejects them.
    for (const std::string name : {"libcurl.so.4", "libicuuc.so." U_ICU_VERSION_SHORT})
        std::ofstream(libraries / name) << "not a library";
    // Running through /usr/bin/env sets LD_LIBRARY_PATH for the child only, leaving the test
    // process untouched: env VAR=folder ulvoctl ... --home dir.
    const auto runWithout = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"LD_LIBRARY_PATH=" + libraries.string(),
                                             test::builtProgram("tools/ulvoctl/ulvoctl")});
        arguments.insert(arguments.end(), {"--home", home.path().string()});
        return test::runProcess("/usr/bin/env", arguments);
    };
    const auto encoded = runWithout(
        {"feed",
         (test::sourceDirectory() / "tests/news/fixtures/encodings/windows-1252.xml").string()});
    // Decoding a windows-1252 file needs ICU, so it fails with a message naming ICU and the
    // library file.
    EXPECT_EQ(encoded.exitCode, 1) << encoded.err;
    EXPECT_NE(encoded.err.find("cannot load ICU"), std::string::npos) << encoded.err;
    EXPECT_NE(encoded.err.find("libicuuc.so"), std::string::npos) << encoded.err;

    // A URL argument needs libcurl; its error names the missing HTTP client library and its
    // soname.
    const auto fetched = runWithout({"feed", "http://127.0.0.1:9/feed.xml"});
    EXPECT_EQ(fetched.exitCode, 1) << fetched.err;
    EXPECT_NE(fetched.err.find("no HTTP client library"), std::string::npos) << fetched.err;
    EXPECT_NE(fetched.err.find("libcurl.so.4"), std::string::npos) << fetched.err;
}

TEST_F(UlvoctlTest, FavoritesStoreOperations) {
    EXPECT_EQ(run({"favorites", "add", "Oslo", "http://site/oslo"}).exitCode, 0);
    EXPECT_EQ(run({"favorites", "add", "Bergen", "http://site/bergen"}).exitCode, 0);
    // The URL is the identity: adding it again under another title exits 1.
    EXPECT_EQ(run({"favorites", "add", "Oslo 2", "http://site/oslo"}).exitCode, 1);
    // New favorites go first, so after the two adds the list is Bergen, Oslo; moving index 0 to 1
    // gives Oslo, Bergen, as listed below.
    EXPECT_EQ(run({"favorites", "move", "0", "1"}).exitCode, 0);
    // An index past the end exits 1; an index that is not a number is a usage error and exits 2.
    EXPECT_EQ(run({"favorites", "move", "0", "5"}).exitCode, 1);
    EXPECT_EQ(run({"favorites", "move", "x", "1"}).exitCode, 2);
    const auto listed = run({"favorites", "list"});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(json::decode(listed.out).value(),
              json::decode(R"([{"title":"Oslo","url":"http://site/oslo"},
                               {"title":"Bergen","url":"http://site/bergen"}])")
                  .value());
    EXPECT_EQ(run({"favorites", "remove", "http://site/oslo"}).exitCode, 0);
    // Removing a URL that is no longer there exits 1.
    EXPECT_EQ(run({"favorites", "remove", "http://site/oslo"}).exitCode, 1);
    EXPECT_EQ(json::decode(run({"favorites", "list"}).out).value().size(), 1u);
}

// What Python's plistlib reads from a property-list file, as JSON.
Value readWithPlistlib(const std::filesystem::path& file) {
    // plistlib reads the file independently of this codebase; its result is printed as JSON so it
    // can be compared with Value.
    const auto read = test::runProcess(
        "/usr/bin/python3",
        {"-c",
         "import json, plistlib, sys; print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))",
         file.string()});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const auto decoded = json::decode(read.out);
    // Undecodable output becomes an empty Value, so the caller's comparison fails instead of the
    // test crashing.
    return decoded.hasValue() ? decoded.value() : Value();
}

std::filesystem::path defaultsFile(const std::filesystem::path& home) {
    // Takes the first .plist under Library/Preferences instead of assuming the defaults file's
    // name; returns an empty path when there is none.
    for (const auto& entry : std::filesystem::directory_iterator(home / "Library/Preferences")) {
        if (entry.path().extension() == ".plist") return entry.path();
    }
    return {};
}

// Texts no XML document holds as they are; each file the tool writes must
// still load in plistlib, with the one documented repair (U+FFFD) and
// carriage returns kept.
TEST_F(UlvoctlTest, HostileTextsMakeFilesPlistlibReadsWithTheSameText) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string title;
        std::string expected;
    };
    // Each title goes in raw and must come back as shown: U+0001 and the noncharacter U+FFFE are
    // not allowed in XML, a lone Latin-1 byte and a cut three-byte sequence are not valid UTF-8,
    // and each becomes one U+FFFD. Carriage returns, markup characters and a four-byte character
    // are kept.
    const Case cases[] = {
        {"start\x01of heading", "start" + r + "of heading"},
        {"not a character \xEF\xBF\xBE", "not a character " + r},
        {"Troms\xF8 in Latin-1", "Troms" + r + " in Latin-1"},
        {"cut \xE2\x82", "cut " + r},
        {"two\r\nlines\r", "two\r\nlines\r"},
        {"<b>&amp;</b> \"Tromsø\" \xF0\x9F\x8C\xA7", "<b>&amp;</b> \"Tromsø\" \xF0\x9F\x8C\xA7"},
    };
    Array expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string url = "http://site/" + std::to_string(i);
        const auto added = run({"favorites", "add", cases[i].title, url});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        // Inserted at the front because each add puts the new favorite first.
        expected.insert(expected.begin(),
                        Value::dict({{"title", cases[i].expected}, {"url", url}}));
    }
    // The written file, as plistlib reads it, must equal the tool's own listing, with the same
    // repairs applied.
    EXPECT_EQ(readWithPlistlib(home.path() / "Documents/favorites.plist"), Value(expected));
    const auto listed = run({"favorites", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto ours = json::decode(listed.out);
    ASSERT_TRUE(ours.hasValue()) << "not JSON: " << listed.out;
    EXPECT_EQ(ours.value(), Value(expected));

    // The user defaults, through JSON escapes (JSON text itself is UTF-8).
    ASSERT_EQ(
        run({"defaults", "set", "texts", R"(["a\u0001b", "\ufffe", "cr\r", "\u0000"])"}).exitCode,
        0);
    const Value texts = Value::list({"a" + r + "b", r, "cr\r", r});
    EXPECT_EQ(readWithPlistlib(defaultsFile(home.path()))["texts"], texts);
    EXPECT_EQ(json::decode(run({"defaults", "get", "texts"}).out).value(), texts);
}

// A file the tool cannot read is reported and left as it is; the app's own
// load (here through a change) still moves it aside and starts empty.
TEST_F(UlvoctlTest, ListingNeverChangesTheHome) {
    const auto favorites = home.path() / "Documents/favorites.plist";
    const auto preferences = home.path() / "Library/Preferences";
    std::filesystem::create_directories(favorites.parent_path());
    std::filesystem::create_directories(preferences);
    // The favorites file is a binary plist from the test helper and the defaults file is cut off
    // mid-key; each listing below must fail on them.
    const std::string deep = test::binaryPlistChain(100'000);
    std::ofstream(favorites, std::ios::binary) << deep;
    std::ofstream(preferences / "no.ulvo.weather.plist") << "<plist><dict><key>torn";
    const auto folderContents = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
            names.push_back(entry.path().string());
        // Sorted because directory iteration order is unspecified; the recursive listing proves no
        // file was moved, added or removed.
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = folderContents();
    for (const std::vector<std::string>& command : {std::vector<std::string>{"favorites", "list"},
                                                    {"defaults", "list"},
                                                    {"defaults", "get", "LastUpdated"}}) {
        const auto listed = run(command);
        EXPECT_EQ(listed.exitCode, 1) << command[0] << " " << command[1];
        // favorites list reports the favorites file; both defaults commands report the torn
        // preferences file.
        const auto& file =
            command[0] == "favorites" ? favorites : preferences / "no.ulvo.weather.plist";
        EXPECT_NE(listed.err.find(file.string()), std::string::npos) << listed.err;
    }
    EXPECT_EQ(folderContents(), before);
    // The bytes must be unchanged too, not just the file names.
    EXPECT_EQ(files::read(favorites).value(), deep);

    // Two unreadable files met within the same second: both kept aside.
    ASSERT_EQ(run({"favorites", "add", "Oslo", "http://site/oslo"}).exitCode, 0);
    // The add went through the app's own load, which moved the unreadable file aside and started
    // empty, so listing now succeeds.
    ASSERT_EQ(run({"favorites", "list"}).exitCode, 0);
    std::ofstream(favorites) << "second unreadable file";
    // A second unreadable file, moved aside within the same second as the first, must still get
    // its own name instead of replacing the first.
    ASSERT_EQ(run({"favorites", "add", "Bergen", "http://site/bergen"}).exitCode, 0);
    EXPECT_EQ(json::decode(run({"favorites", "list"}).out).value(),
              Value::list({Value::dict({{"title", "Bergen"}, {"url", "http://site/bergen"}})}));
    std::vector<std::string> asideContents;
    for (const auto& entry : std::filesystem::directory_iterator(favorites.parent_path())) {
        // rfind(prefix, 0) == 0 checks that the file name starts with the aside prefix.
        if (entry.path().filename().string().rfind("favorites.plist.corrupt-", 0) == 0) {
            asideContents.push_back(files::read(entry.path()).value());
        }
    }
    // Sorted so the comparison does not depend on directory order.
    std::sort(asideContents.begin(), asideContents.end());
    EXPECT_EQ(asideContents, (std::vector<std::string>{deep, "second unreadable file"}));
}

}  // namespace
}  // namespace ulvo
