// Small owners and helpers for the loopback connections of the hand-over.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace kavrin_core::single_instance {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

template <class T>
using IoResult = std::expected<T, std::error_code>;

// The text of an operating-system error, e.g. "Connection refused (os error 111)".
std::string os_error_text(std::error_code ec);
std::error_code last_error();

// Every read and write of `socket` gives up after `limit`.
IoResult<void> set_timeouts(const Fd& socket, std::chrono::milliseconds limit);

// A TCP listener on 127.0.0.1 at a port the system chooses.
IoResult<Fd> listen_loopback();
IoResult<uint16_t> local_port(const Fd& socket);

// Connects to 127.0.0.1:port, waiting at most `limit`.
IoResult<Fd> connect_loopback(uint16_t port, std::chrono::milliseconds limit);

// Writes all of `bytes`; a peer that has gone away is an error, never a signal.
IoResult<void> write_all(const Fd& socket, std::string_view bytes);

// Reads until the peer ends its sending direction or `max` bytes have arrived.
IoResult<std::string> read_up_to(const Fd& socket, size_t max);

// The same within an overall `deadline`: a peer that trickles bytes cannot stretch it;
// once it passes, the read fails with timed_out.
IoResult<std::string> read_up_to(const Fd& socket, size_t max, std::chrono::steady_clock::time_point deadline);

}  // namespace kavrin_core::single_instance
