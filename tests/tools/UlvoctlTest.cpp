// ulvoctl as a user runs it: exit codes, JSON on stdout, one-line errors.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "base/Json.h"
#include "platform/HttpClient.h"
#include "platform/linux/CurlHttpClient.h"
#include "support/Process.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace ulvo {
namespace {

class UlvoctlTest : public ::testing::Test {
  protected:
    test::ProcessResult run(std::vector<std::string> arguments) {
        arguments.push_back("--home");
        arguments.push_back(home.path().string());
        return test::runProcess(test::builtProgram("tools/ulvoctl/ulvoctl"), arguments);
    }
    test::TemporaryDirectory home;
};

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
    const auto added =
        test::runProcess(program, {"--home", dir, "favorites", "add", "Oslo", "http://ulvo.no/o"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--home=" + dir, "favorites", "list"},
          {"favorites", "list", "--home", dir},
          {"--info-plist", ULVO_SOURCE_DIR "/resources/Info.plist", "--home", dir, "favorites",
           "list"}}) {
        const auto listed = test::runProcess(program, arguments);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("\"Oslo\""), std::string::npos) << arguments[0];
    }

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string text;
    };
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
    EXPECT_EQ(run({"defaults", "set", "LastUpdated", R"({"when":[1,2]})"}).exitCode, 0);
    const auto got = run({"defaults", "get", "LastUpdated"});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(json::decode(got.out).value(), json::decode(R"({"when":[1,2]})").value());
    EXPECT_EQ(json::decode(run({"defaults", "list"}).out).value().size(), 1u);
    EXPECT_EQ(run({"defaults", "remove", "LastUpdated"}).exitCode, 0);
    const auto missing = run({"defaults", "get", "LastUpdated"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
}

TEST_F(UlvoctlTest, ConfigShowAndLookupAgainstAServer) {
    test::TestServer server;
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
    const auto shown = run({"config", "show", "--info-plist", plist});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Value out = json::decode(shown.out).value();
    EXPECT_EQ(out["environment"], Value("WZAppEnvProduction"));
    EXPECT_EQ(out["switches"],
              Value::dict({{"XITI", true}, {"TNS", false}, {"GLIMR", true}, {"Answers", true}}));
    EXPECT_EQ(out["configuration"]["Extra"]["n"], Value::list({1, 2}));

    const auto staged = run({"config", "show", "--env", "WZAppEnvStage", "--info-plist", plist});
    EXPECT_EQ(json::decode(staged.out).value()["configuration"]["WZConfigurationExample"],
              Value(true));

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
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "serve", "config", "--root", folder.c_str(),
              "--port", std::to_string(port).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    CurlHttpClient client;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    HttpResult first = client.sendSynchronous(httpGet(base + "/ulvo-ios-conf-stage.json"));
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
    conditional.headers.emplace_back("If-Modified-Since", *lastModified);
    EXPECT_EQ(client.sendSynchronous(conditional)->statusCode, 304);
    conditional.headers[0].second = "Thu, 01 Jan 1970 00:00:00 GMT";
    EXPECT_EQ(client.sendSynchronous(conditional)->statusCode, 200);
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/../../etc/passwd"))->statusCode, 404);
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/%2e%2e/%2e%2e/etc/passwd"))->statusCode, 404);
    EXPECT_EQ(client.sendSynchronous(httpGet(base + "/missing.json"))->statusCode, 404);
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
    const std::string fixtures = std::string(ULVO_SOURCE_DIR) + "/tests/news/fixtures/encodings/";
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
    std::ofstream(unknown) << "<?xml version=\"1.0\" encoding=\"x-nobody-knows\"?><rss/>";
    const auto refused = run({"feed", unknown.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("unknown encoding \"x-nobody-knows\""), std::string::npos)
        << refused.err;
}

TEST_F(UlvoctlTest, FavoritesStoreOperations) {
    EXPECT_EQ(run({"favorites", "add", "Oslo", "http://site/oslo"}).exitCode, 0);
    EXPECT_EQ(run({"favorites", "add", "Bergen", "http://site/bergen"}).exitCode, 0);
    EXPECT_EQ(run({"favorites", "add", "Oslo 2", "http://site/oslo"}).exitCode, 1);
    EXPECT_EQ(run({"favorites", "move", "0", "1"}).exitCode, 0);
    EXPECT_EQ(run({"favorites", "move", "0", "5"}).exitCode, 1);
    EXPECT_EQ(run({"favorites", "move", "x", "1"}).exitCode, 2);
    const auto listed = run({"favorites", "list"});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(json::decode(listed.out).value(),
              json::decode(R"([{"title":"Oslo","url":"http://site/oslo"},
                               {"title":"Bergen","url":"http://site/bergen"}])")
                  .value());
    EXPECT_EQ(run({"favorites", "remove", "http://site/oslo"}).exitCode, 0);
    EXPECT_EQ(run({"favorites", "remove", "http://site/oslo"}).exitCode, 1);
    EXPECT_EQ(json::decode(run({"favorites", "list"}).out).value().size(), 1u);
}

}  // namespace
}  // namespace ulvo
