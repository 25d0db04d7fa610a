// A loopback TCP peer for hostile cases an HTTP library will not play: an answer that
// never ends, a server that stalls, a client that drips one byte at a time. Every
// connection is served on its own thread; everything stops by itself at the life limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavrin_test {

// One accepted connection, as the handler sees it.
class RawConnection {
public:
    RawConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // Reads up to the end of an HTTP head ("\r\n\r\n") and a Content-Length body; the text read.
    std::string read_request(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // False once the other side has gone (or the peer is stopping).
    bool send(std::string_view bytes);
    // Waits until the other side closes or `limit` passes; whether it closed.
    bool wait_closed(std::chrono::milliseconds limit);
    // Sleeps for `time`, or less when the peer stops; false when it stopped.
    bool pause(std::chrono::milliseconds time);

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

class RawPeer {
public:
    using Handler = std::function<void(RawConnection&)>;

    explicit RawPeer(Handler handler, std::chrono::seconds life_limit = std::chrono::seconds(60));
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const;
    // Connections accepted, and those whose handler has returned.
    int accepted() const { return accepted_.load(); }
    int finished() const { return finished_.load(); }
    // Waits until `finished()` reaches `count` or `limit` passes.
    bool wait_finished(int count, std::chrono::milliseconds limit) const;

private:
    void serve();

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> finished_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
    std::chrono::steady_clock::time_point end_;
};

// Opens a loopback connection to `port`; -1 when it cannot.
int connect_loopback(int port);

}  // namespace kavrin_test
