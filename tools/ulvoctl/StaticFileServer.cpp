#include "StaticFileServer.h"

#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "base/DateFormat.h"
#include "base/PercentEscape.h"
#include "platform/Files.h"

namespace ulvo::tool {

namespace {

// Reads If-Modified-Since; Last-Modified is written by formatHttpDate.
const DateFormatter& httpDateReader() {
    // Built once on first use, with a fixed English, GMT pattern so the parse does not depend on
    // the machine's settings.
    static const DateFormatter formatter("EEE',' dd' 'MMM' 'yyyy HH':'mm':'ss zzz", "en", "GMT");
    return formatter;
}

std::optional<double> modificationTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // Only whole seconds are kept, as HTTP dates carry no fraction: a file changed at 1000.7 s
    // yields 1000, so a header naming that same second can still match.
    return static_cast<double>(info.st_mtim.tv_sec);
}

}  // namespace

// root_ is made canonical once so that serveFile's inside test compares canonical paths on both
// sides.
StaticFileServer::StaticFileServer(std::filesystem::path root,
                                   std::function<void(const std::string&)> log)
    : root_(std::filesystem::weakly_canonical(root)),
      log_(std::move(log)),
      server_(std::make_unique<httplib::Server>()) {
    // stop() waits for connections a client keeps open to time out: a short
    // keep-alive ends the server within a second of Ctrl-C or SIGTERM, while
    // a page's requests in a row still share their connection.
    server_->set_keep_alive_timeout(1);
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        // The log callback may be empty; then no line is even formatted.
        if (!log_) return;
        const auto ims = request.get_header_value("If-Modified-Since");
        log_(request.method + " " + request.target + " -> " + std::to_string(response.status) +
             " (" + std::to_string(response.body.size()) + " bytes" +
             (ims.empty() ? "" : ", If-Modified-Since: " + ims) + ")");
    });
}

void StaticFileServer::route(const std::string& pattern, Handler handler) {
    server_->Get(pattern, std::move(handler));
}

void StaticFileServer::serveFile(const httplib::Request& request, httplib::Response& response) {
    {
        const auto decoded = percentUnescape(request.path);
        std::filesystem::path file;
        // When unescaping fails, file stays empty and the request ends as 404 below.
        if (decoded) {
            // substr(1) drops the leading '/', since appending an absolute path would replace
            // root_; weakly_canonical then resolves "..", "." and symbolic links.
            file = std::filesystem::weakly_canonical(root_ / decoded->substr(1));
            // Any folder, the root included, is served through its index.html.
            if (std::filesystem::is_directory(file)) file /= "index.html";
        }
        // Only regular files inside the root; ".." and links out are refused.
        const auto relative = file.lexically_relative(root_);
        // "/../etc/x" under root /srv gives the relative path "../etc/x" and is refused.
        const bool inside = decoded && !relative.empty() && *relative.begin() != "..";
        if (!inside || !std::filesystem::is_regular_file(file)) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        const auto modified = modificationTime(file);
        if (modified) {
            response.set_header("Last-Modified", formatHttpDate(Date{*modified}));
            if (request.has_header("If-Modified-Since")) {
                const auto since =
                    httpDateReader().parse(request.get_header_value("If-Modified-Since"));
                // With a file stamped 1000, a header of 1000 or later answers 304 and one of 999
                // gets the full file; an unparsable header is ignored.
                if (since && since->secondsSince1970 >= *modified) {
                    response.status = 304;
                    return;
                }
            }
        }
        // The whole file is read into memory for the body.
        auto content = files::read(file);
        if (!content.hasValue()) {
            response.status = 500;
            response.set_content(content.error().message + "\n", "text/plain");
            return;
        }
        response.status = 200;
        response.set_content(std::move(content).value(), mediaTypeFor(file).c_str());
    }
}

StaticFileServer::~StaticFileServer() {
    // Destroying a running server stops it first.
    stop();
}

int StaticFileServer::bind(int port) {
    // Files answer whatever no route took.
    server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        serveFile(request, response);
    });
    // Port 0 returns the port httplib picked; an explicit port returns itself on success and 0 on
    // failure.
    if (port == 0) return server_->bind_to_any_port("127.0.0.1");
    return server_->bind_to_port("127.0.0.1", port) ? port : 0;
}

void StaticFileServer::listen() {
    server_->listen_after_bind();
}

void StaticFileServer::stop() {
    // The is_running guard lets stop run again harmlessly, for example from the destructor after a
    // signal already stopped the server.
    if (server_->is_running()) server_->stop();
}

std::string StaticFileServer::mediaTypeFor(const std::filesystem::path& file) {
    // Matching is case-sensitive on the last extension only: "page.HTML" and "a.tar.gz" both get
    // application/octet-stream.
    const std::string extension = file.extension().string();
    if (extension == ".json") return "application/json";
    if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
    if (extension == ".xml" || extension == ".rss") return "application/rss+xml; charset=utf-8";
    if (extension == ".css") return "text/css";
    if (extension == ".js") return "application/javascript";
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".plist") return "application/x-plist";
    return "application/octet-stream";
}

}  // namespace ulvo::tool
