/*
 * Plays a TCP server whose behaviour is written by the test as a handler. The acceptor thread
 * gives each connection a worker, which runs the handler on a RawConnection, closes the socket and
 * then reports it finished. The connections share the peer's stopping flag, and their waits are
 * cut into short steps that check it, so the destructor or the life limit can end a handler's wait
 * early. A handler should return when send() or pause() gives false.
 */
#include "tests/fakes/raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kavrin_test {

namespace {

using Clock = std::chrono::steady_clock;
// The longest a single poll blocks, and so roughly how late a loop notices the stop flag or its
// deadline.
constexpr int TICK_MS = 20;

// Waits for `events` on `fd` for at most one tick; the revents.
short wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    // A timeout and a failed poll both give 0, which callers take as nothing ready yet.
    return ::poll(&p, 1, TICK_MS) > 0 ? p.revents : 0;
}

}  // namespace

std::string RawConnection::read_request(std::chrono::milliseconds limit) {
    std::string got;
    const auto end = Clock::now() + limit;
    size_t want = std::string::npos;
    while (!stopping_ && Clock::now() < end) {
        if (want == std::string::npos) {
            // The wanted size is known only once the whole head is in. With the blank line at
            // offset 56 and a length of 5, it is 56 + 4 + 5 = 65 bytes.
            if (auto head_end = got.find("\r\n\r\n"); head_end != std::string::npos) {
                size_t length = 0;
                // Only a match before the blank line counts, so body text cannot set the length.
                // The 15 skips the name and its colon, and stoul skips the space after it.
                if (auto at = got.find("Content-Length:"); at != std::string::npos && at < head_end)
                    length = std::stoul(got.substr(at + 15));
                else if (auto lower = got.find("content-length:"); lower != std::string::npos && lower < head_end)
                    length = std::stoul(got.substr(lower + 15));
                want = head_end + 4 + length;
            }
        }
        if (want != std::string::npos && got.size() >= want) break;
        if (!(wait_for(fd_, POLLIN) & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // On a close or an error the caller gets whatever had arrived, which may be a partial
        // request.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (stopping_) return false;
        const short ready = wait_for(fd_, POLLOUT);
        if (ready & (POLLERR | POLLHUP)) return false;
        if (!(ready & POLLOUT)) continue;
        // MSG_NOSIGNAL turns a vanished reader into an error instead of a SIGPIPE that would end
        // the process. MSG_DONTWAIT sends what fits and returns, so a full buffer cannot keep the
        // loop from checking the stop flag.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RawConnection::wait_closed(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!stopping_ && Clock::now() < end) {
        const short ready = wait_for(fd_, POLLIN);
        if (ready & (POLLERR | POLLHUP)) return true;
        if (!(ready & POLLIN)) continue;
        char buffer[4096];
        // Data that still arrives is read and dropped, since the close shows only after it. A
        // reset counts as closed too.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    }
    return false;
}

bool RawConnection::pause(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (!stopping_ && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !stopping_;
}

RawPeer::RawPeer(Handler handler, std::chrono::seconds life_limit) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is zero, so the system picks a free one, and getsockname() writes it
    // back into the same struct.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("raw peer: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    end_ = Clock::now() + life_limit;
    // Started last, because serve() reads the listening socket and the end time at once.
    acceptor_ = std::thread([this] { serve(); });
}

RawPeer::~RawPeer() {
    stopping_ = true;
    // The acceptor is the only thread that adds workers, so it must be gone before the list is
    // walked.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    ::close(listen_fd_);
}

std::string RawPeer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool RawPeer::wait_finished(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finished_.load() >= count; });
}

void RawPeer::serve() {
    while (!stopping_) {
        if (Clock::now() >= end_) {
            // Reaching the life limit also stops the connections already open, as they watch the
            // same flag.
            stopping_ = true;
            break;
        }
        if (!(wait_for(listen_fd_, POLLIN) & POLLIN)) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        workers_.emplace_back([this, fd] {
            RawConnection connection(fd, stopping_);
            handler_(connection);
            ::close(fd);
            {
                std::lock_guard lock(mutex_);
                // Counted after the close, so a finished connection has its descriptor released.
                // The mutex keeps wait_finished() from missing the change between its check and
                // its sleep.
                ++finished_;
            }
            changed_.notify_all();
        });
    }
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

}  // namespace kavrin_test
