/*
 * Wraps the system's socket calls for the hand-over, so that descriptors close themselves and
 * failures come back as error codes. One side goes through listen_loopback() and local_port(), the
 * other through connect_loopback(); both then use write_all() and read_up_to(), which turn partial
 * transfers into whole ones and carry on after an interrupting signal. Two kinds of limit exist:
 * set_timeouts() bounds each single call, while a deadline bounds a whole read.
 */
#include "core/single_instance/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace kavrin_core::single_instance {

// Closes the descriptor held before taking the new one, so `fd` must not be the one already owned.
// With the default of -1 the owner is left empty.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::string os_error_text(std::error_code ec) { return fmt::format("{} (os error {})", ec.message(), ec.value()); }

// Call it straight after the failing call, before errno can change. In a return statement it is
// evaluated before the local Fd closes its socket.
std::error_code last_error() { return {errno, std::system_category()}; }

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

IoResult<void> set_timeouts(const Fd& socket, std::chrono::milliseconds limit) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    // The limit is split into seconds and microseconds: 1700 ms becomes 1 s and 700000 µs. A call
    // that runs out fails with EAGAIN, which write_all() reports as an error.
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::unexpected(last_error());
    if (setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return std::unexpected(last_error());
    return {};
}

IoResult<Fd> listen_loopback() {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return std::unexpected(last_error());
    // Port 0 lets the system pick a free one at bind(); local_port() reads it back afterwards.
    const sockaddr_in addr = loopback(0);
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::unexpected(last_error());
    if (::listen(s.get(), 128) != 0) return std::unexpected(last_error());
    return s;
}

IoResult<uint16_t> local_port(const Fd& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::unexpected(last_error());
    return ntohs(addr.sin_port);
}

IoResult<Fd> connect_loopback(uint16_t port, std::chrono::milliseconds limit) {
    // Non-blocking, so that connect() returns at once and poll() can do the waiting with a limit.
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s) return std::unexpected(last_error());
    const sockaddr_in addr = loopback(port);
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(last_error());
        pollfd p{s.get(), POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(limit.count()));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
        // A socket also turns writable when its connection was refused, so the outcome has to be
        // fetched from SO_ERROR.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(last_error());
        if (err != 0) return std::unexpected(std::error_code(err, std::system_category()));
    }
    // Back to blocking: the read and write limits take over from here.
    const int flags = ::fcntl(s.get(), F_GETFL);
    if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
    return s;
}

IoResult<void> write_all(const Fd& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // send() may take part of the bytes: 4 taken out of 10 leave 6 for the next round.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

IoResult<std::string> read_up_to(const Fd& socket, size_t max) {
    std::string out;
    char buf[16384];
    while (out.size() < max) {
        // Keeps the result within `max`: for 20000 bytes, the first read asks for 16384 and, if it
        // is filled, the next for 3616.
        const size_t want = std::min(sizeof buf, max - out.size());
        const ssize_t n = ::recv(socket.get(), buf, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

IoResult<std::string> read_up_to(const Fd& socket, size_t max, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    std::string out;
    char buf[16384];
    while (out.size() < max) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        // Less than a whole millisecond left counts as 0 and ends the read. This also keeps a
        // negative number from poll(), which would take it as no limit.
        if (left <= 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (ready == 0) continue;  // the deadline is looked at again above
        const size_t want = std::min(sizeof buf, max - out.size());
        // poll() may report data that is then not there. A blocking recv() could wait past the
        // deadline; this one returns at once and the loop polls again.
        const ssize_t n = ::recv(socket.get(), buf, want, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return std::unexpected(last_error());
        }
        // The peer has ended its sending, so the result may be shorter than `max`, even empty,
        // without being an error.
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace kavrin_core::single_instance
