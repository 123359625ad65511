#include "support/TestServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ulvo::test {

std::string RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

TestServer::TestServer() {
    // Clients keep connections open; a short keep-alive lets stop() return
    // within a second instead of waiting out idle connections, while
    // back-to-back requests still reuse their connection.
    server_.set_keep_alive_timeout(1);
    server_.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this, Nagle's
    // algorithm meets the client's delayed ACK and every answer waits ~40 ms.
    server_.set_tcp_nodelay(true);
    // Recorded before routing, so a client that has its answer always finds
    // its request here.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded{request.method, request.path, request.target, request.headers,
                                 request.body};
        const std::lock_guard lock(mutex_);
        requests_.push_back(std::move(recorded));
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TestServer::~TestServer() {
    stop();
}

void TestServer::start() {
    start(0);
}

void TestServer::start(int port) {
    if (port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
        port_ = port;
    } else {
        port_ = -1;
    }
    if (port_ <= 0) throw std::runtime_error("test server cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket already listens; wait until the accept loop runs too.
    while (!server_.is_running())
        std::this_thread::yield();
}

void TestServer::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

std::string TestServer::url(const std::string& path) const {
    // The server thread takes the lock before each request (the pre-routing
    // handler): taking it here too puts what the caller wrote so far before
    // the handlers answering the requests it sends to this URL. The
    // connection orders them as well, but not in a way ThreadSanitizer sees.
    const std::lock_guard lock(mutex_);
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> TestServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TestServer::requestCount() const {
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

void TestServer::clearRequests() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace ulvo::test
