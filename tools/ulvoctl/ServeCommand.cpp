// ulvoctl serve config: the development configuration server.
#include <httplib.h>

#include <cctype>
#include <csignal>
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "StaticFileServer.h"
#include "platform/BundleInfo.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo::tool {

namespace {

// Runs the development HTTP servers of `ulvoctl serve`. runServe picks the configuration or demo
// folder and a default port, and serveFolder builds a StaticFileServer on it. serveFolder then
// lets an optional callback add code-answered routes, binds, prints the address and blocks in
// listen. The demo callback adds the position page, empty answers for the analytics paths and the
// news feed, whose links are rewritten to the port actually serving. runningServer is the one
// shared state: it points at the server only while listen blocks, so that SIGINT or SIGTERM can
// stop it.
StaticFileServer* runningServer = nullptr;

// Only asks the server to stop; listen then returns in serveFolder, which finishes normally with
// kSuccess.
void stopOnSignal(int) {
    if (runningServer) runningServer->stop();
}

// The feed's links name the demo site as served by default: on another port
// they name the port that serves them.
std::string withDemoAuthority(std::string text, int port) {
    static const std::string kDefault = "//localhost:8089";
    const std::string actual = "//localhost:" + std::to_string(port);
    // A port of 0 or below, or the default port itself, leaves the text as it is.
    if (port <= 0 || actual == kDefault) return text;
    // Each occurrence is replaced in place, and the next search starts just after the inserted
    // authority, so new text is never scanned again; with port 9000, "//localhost:8089/x" becomes
    // "//localhost:9000/x".
    for (std::size_t at = text.find(kDefault); at != std::string::npos;
         at = text.find(kDefault, at + actual.size())) {
        text.replace(at, kDefault.size(), actual);
    }
    return text;
}

// The demo site's answers that are not files: the forecast for a position,
// the news feed at the news site's path, and the XITI collector and the
// Spring measurement, so that a demo run's analytics stay on this machine.
void addDemoRoutes(StaticFileServer& server, const std::filesystem::path& demo) {
    server.route("/search/gps/", [](const httplib::Request& request, httplib::Response& response) {
        const std::string position = request.get_param_value("q");
        std::string escaped;
        // Only letters, digits, '.', ',' and '-' of the q parameter reach the page, so "59.9,10.7"
        // passes whole while "<b>" shows as "b"; a missing q gives an empty position.
        for (const char c : position) {
            // The cast keeps bytes above 127 valid arguments to std::isalnum.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '-') {
                escaped += c;
            }
        }
        response.set_content(
            "<!DOCTYPE html><html lang=\"nb\"><head><meta charset=\"utf-8\">"
            "<title>Værvarsel for posisjonen</title><link rel=\"stylesheet\" href=\"/style.css\">"
            "</head><body><header><h1 id=\"subheader\">Værvarsel - Posisjon " +
                escaped +
                "</h1></header><main><p class=\"now\">Nå: 2° klarvær</p>"
                "<p><a href=\"/\">Oslo</a></p></main></body></html>",
            "text/html; charset=utf-8");
    });
    const auto accept = [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "image/gif");
    };
    server.route("/hit.xitif", accept);
    // Route patterns are regular expressions, so this one takes every path that begins "/j0=".
    server.route(R"(/j0=.*)", accept);
    const auto feed = demo / "feed.xml";
    server.route("/rss/create.php",
                 [feed](const httplib::Request& request, httplib::Response& response) {
                     // The feed file is read on every request, so edits show without a restart; a
                     // read failure answers 500 with no body.
                     const auto bytes = files::read(feed);
                     if (!bytes.hasValue()) {
                         response.status = 500;
                         return;
                     }
                     // local_port is the port the request arrived on, so the rewrite also holds
                     // when --port 0 let the server pick one.
                     response.set_content(withDemoAuthority(bytes.value(), request.local_port),
                                          "application/rss+xml; charset=utf-8");
                 });
}

int serveFolder(const std::filesystem::path& root, int port, const char* what,
                const std::function<void(StaticFileServer&)>& routes = {}) {
    if (!std::filesystem::is_directory(root)) {
        throw CommandError("no such folder: " + root.string());
    }
    StaticFileServer server(root, [](const std::string& line) { Log::write(line); });
    // Routes go in before bind, which adds the catch-all file route; being registered first, they
    // take their paths before the files do.
    if (routes) routes(server);
    const int bound = server.bind(port);
    if (bound <= 0) throw CommandError("cannot listen on 127.0.0.1:" + std::to_string(port));
    // The bound port is printed, not the requested one, so --port 0 shows the port actually
    // chosen.
    std::printf("%s server: http://127.0.0.1:%d/ serving %s\n", what, bound, root.string().c_str());
    std::fflush(stdout);
    // Set before the handlers are installed so a signal always finds the server; cleared after
    // listen because server is destroyed when this function returns.
    runningServer = &server;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    server.listen();
    runningServer = nullptr;
    return kSuccess;
}

// Without --port the fallback is used, and "0" is accepted and lets bind pick a free port. "80x"
// fails because used differs from the length, and "-1" or "70000" fall outside 0..65535. stoi's
// own exceptions and the one thrown here all become a UsageError naming the text.
int parsePort(const std::optional<std::string>& text, int fallback) {
    if (!text) return fallback;
    try {
        std::size_t used = 0;
        const int port = std::stoi(*text, &used);
        if (used != text->size() || port < 0 || port > 65535) throw std::out_of_range("port");
        return port;
    } catch (const std::exception&) {
        throw UsageError("bad port " + *text);
    }
}

}  // namespace

int runServe(const std::vector<std::string>& words) {
    const Arguments arguments(words, {"--home", "--info-plist", "--root", "--port"});
    arguments.allowOnly({"--root", "--port"});
    const std::string& what = arguments.require(0, "what to serve (config, demo)");
    if (what == "config") {
        const auto root = arguments.option("--root").value_or(
            (BundleInfo::resourcesDirectory() / "config").string());
        return serveFolder(root, parsePort(arguments.option("--port"), 4567), "configuration");
    }
    if (what == "demo") {
        // feed.xml is read from the demo folder itself, so --root moves only the site, not the
        // feed.
        const auto demo = BundleInfo::resourcesDirectory() / "demo";
        const auto root = arguments.option("--root").value_or((demo / "site").string());
        return serveFolder(root, parsePort(arguments.option("--port"), 8089), "demo site",
                           [&](StaticFileServer& server) { addDemoRoutes(server, demo); });
    }
    throw UsageError("unknown server " + what);
}

}  // namespace ulvo::tool
