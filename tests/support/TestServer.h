// A real HTTP server on 127.0.0.1 for tests (cpp-httplib), on a free port,
// serving from its own thread. Records every request it receives.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ulvo::test {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class TestServer {
  public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Register routes before start() (or after, cpp-httplib allows both).
    httplib::Server& server() { return server_; }
    void start();
    // Listens on a given port of 127.0.0.1 (one that unusedPort() gave, so a
    // test can let a client fail first and bring the server up later).
    void start(int port);
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int unusedPort();

}  // namespace ulvo::test
