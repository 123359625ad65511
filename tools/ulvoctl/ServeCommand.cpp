// ulvoctl serve config: the development configuration server.
#include <csignal>
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "StaticFileServer.h"
#include "platform/BundleInfo.h"
#include "platform/Log.h"

namespace ulvo::tool {

namespace {

StaticFileServer* runningServer = nullptr;

void stopOnSignal(int) {
    if (runningServer) runningServer->stop();
}

int serveFolder(const std::filesystem::path& root, int port, const char* what) {
    if (!std::filesystem::is_directory(root)) {
        throw CommandError("no such folder: " + root.string());
    }
    StaticFileServer server(root, [](const std::string& line) { Log::write(line); });
    const int bound = server.bind(port);
    if (bound <= 0) throw CommandError("cannot listen on 127.0.0.1:" + std::to_string(port));
    std::printf("%s server: http://127.0.0.1:%d/ serving %s\n", what, bound, root.string().c_str());
    std::fflush(stdout);
    runningServer = &server;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    server.listen();
    runningServer = nullptr;
    return kSuccess;
}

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
    const std::string& what = arguments.require(0, "what to serve (config)");
    if (what == "config") {
        const auto root = arguments.option("--root").value_or(
            (BundleInfo::resourcesDirectory() / "config").string());
        return serveFolder(root, parsePort(arguments.option("--port"), 4567), "configuration");
    }
    throw UsageError("unknown server " + what);
}

}  // namespace ulvo::tool
