// A loopback HTTP server for tests: register handlers, start it, point the code under test
// at url(), then read what it received. It listens on 127.0.0.1 with a port the system
// picks, serves on its own thread, and stops when destroyed or when its life limit ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavrin_test {

struct RecordedRequest {
    std::string method;
    std::string path;  // without the query
    std::string query;
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const;
};

class FakeServer {
public:
    explicit FakeServer(std::chrono::seconds life_limit = std::chrono::seconds(600));
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Register handlers here before start().
    httplib::Server& server() { return server_; }

    // Binds and starts serving; returns once the server accepts connections.
    void start();
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const;

    // Every request received so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    size_t request_count() const;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread serve_thread_;
    std::thread watchdog_;
    mutable std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::chrono::seconds life_limit_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace kavrin_test
