// Serves the files of one folder over HTTP on 127.0.0.1, with Last-Modified
// from the file's time and 304 answers to a request whose If-Modified-Since
// is not older than the file. Never serves anything outside the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ulvo::tool {

class StaticFileServer {
  public:
    // `log` receives one line per request.
    StaticFileServer(std::filesystem::path root, std::function<void(const std::string&)> log);
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer&) = delete;
    StaticFileServer& operator=(const StaticFileServer&) = delete;

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // A GET route answered by code instead of a file (register before bind).
    void route(const std::string& pattern, Handler handler);

    // Binds 127.0.0.1:`port` (0 picks a free port); returns the bound port,
    // or 0 when the port cannot be bound.
    int bind(int port);
    // Serves until stop() (blocks).
    void listen();
    void stop();

    // Media type by file extension.
    static std::string mediaTypeFor(const std::filesystem::path& file);

  private:
    void serveFile(const httplib::Request& request, httplib::Response& response);

    std::filesystem::path root_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace ulvo::tool
