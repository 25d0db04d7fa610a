/*
 * Runs an httplib server on a loopback port and logs each request ahead of routing. start()
 * launches a serving thread and a watchdog that ends the serving at the life limit; stop() wakes
 * the watchdog and joins both threads. One mutex guards the request log and the stop flag.
 */
#include "tests/fakes/fake_server.h"

#include <stdexcept>

namespace kavrin_test {

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);  // httplib compares header names case-insensitively
    return it == headers.end() ? std::string() : it->second;
}

FakeServer::FakeServer(std::chrono::seconds life_limit) : life_limit_(life_limit) {
    // Unhandled passes the request on to the registered routes, so paths without a route are
    // logged too.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r{req.method, req.path, {}, req.body, req.headers};
        // For the target "/a?x=1" the query becomes "x=1"; without a question mark it stays empty.
        auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_keep_alive_timeout(1);
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::start() {
    // Binding happens on the calling thread, so url() has its port before any request can be made.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    serve_thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // The wait gives false only when the life limit passes with stopping_ still unset.
        if (!stop_cv_.wait_for(lock, life_limit_, [this] { return stopping_; })) server_.stop();
    });
}

void FakeServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the watchdog cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping_ = true;
    }
    stop_cv_.notify_all();
    // The joinable checks let stop() run twice, as when an owner's destructor calls it before this
    // class's own, or without a start().
    if (watchdog_.joinable()) watchdog_.join();
    server_.stop();
    if (serve_thread_.joinable()) serve_thread_.join();
}

std::string FakeServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t FakeServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

}  // namespace kavrin_test
