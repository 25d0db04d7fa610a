/*
 * Decides whether this process is the running instance, and carries paths from a later start to
 * it. claim() tries the file lock: the winner opens a listener and publishes its port and token,
 * while a loser reads that record, connects and sends its paths until it is answered "ok" or its
 * time is up. serve() then accepts such connections, and receive() handles each on its own thread.
 * The lock comes before the endpoint file, so the holder of the lock is the one that writes the
 * record.
 */
#include "core/single_instance/single_instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/account/random_token.h"
#include "core/single_instance/records.h"

namespace kavrin_core::single_instance {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Equal length and equal bytes, in time that does not depend on where they differ.
bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered rather than returned at the first one: equal bytes add 0, while
    // 0x61 against 0x63 adds the bit 0x02, which no later byte can clear.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string temp_suffix() {
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    // The bounds are inclusive and sizeof counts the closing NUL: 62 characters give a size of 63,
    // so the last index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    std::string s;
    for (int i = 0; i < 6; ++i) s += chars[pick(rd)];
    return s;
}

// Writes the endpoint file whole through a temporary file beside it, readable
// by this user only (it holds the token).
Result<void> write_endpoint(const fs::path& data_dir, const std::string& json) {
    fs::path tmp;
    Fd file;
    for (int tries = 0; tries < 100 && !file; ++tries) {
        tmp = data_dir / (".tmp" + temp_suffix());
        // O_EXCL refuses a name that exists, so a file left by someone else is not written into;
        // the loop then tries another name, up to 100 times. The mode is set at creation, which
        // leaves no moment when the token is readable by others.
        file = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) return fail(CoreError::io_errno(data_dir, errno));
    }
    if (!file) return fail(CoreError::io_errno(data_dir, EEXIST));

    std::string_view rest = json;
    while (!rest.empty()) {
        const ssize_t n = ::write(file.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because unlink() may set errno itself.
            const int err = errno;
            ::unlink(tmp.c_str());
            return fail(CoreError::io_errno(tmp, err));
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    file.reset();
    const fs::path endpoint = data_dir / ENDPOINT_FILE;
    // The rename replaces an older endpoint file in one step, so a later start reads either the
    // old record or the new one, not half of one.
    if (::rename(tmp.c_str(), endpoint.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(CoreError::io_errno(endpoint, err));
    }
    return {};
}

// Takes over the lock: if a step fails, `lock` closes on return and another start can claim it.
// The record is written last, once the socket is listening, so a start that reads it can connect
// even before serve() is called; its connection waits in the socket's queue.
Result<Instance> become_primary(const fs::path& data_dir, Fd lock) {
    auto listener = listen_loopback();
    if (!listener) return fail(CoreError::other(os_error_text(listener.error())));
    auto port = local_port(*listener);
    if (!port) return fail(CoreError::other(os_error_text(port.error())));
    std::string token = KV_TRY(account::random_token(32));
    auto json = encode(Endpoint{*port, token});
    if (!json) return fail(CoreError::other("the endpoint record could not be encoded"));
    KV_CHECK(write_endpoint(data_dir, *json));
    return Instance{std::move(token), std::move(*listener), std::move(lock)};
}

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}

// One hand-over attempt; true when the running instance answered "ok".
bool try_hand_over(const fs::path& data_dir, const Paths& paths) {
    // Read afresh on each attempt: the file may still be the one of an instance that has ended,
    // until the new holder of the lock replaces it.
    auto text = read_file(data_dir / ENDPOINT_FILE);
    if (!text) return false;
    auto endpoint = parse_endpoint(*text);
    if (!endpoint) return false;
    const auto deadline = Clock::now() + IO_LIMIT;
    auto connection = connect_loopback(endpoint->port, IO_LIMIT);
    if (!connection) return false;
    // Connecting uses up part of the same limit: after 300 ms, 1700 ms are left for the socket's
    // timeouts. Zero must not reach set_timeouts(), since a zero socket timeout means no limit at
    // all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !set_timeouts(*connection, left)) return false;
    auto message = encode(Message{endpoint->token, paths});
    if (!message || !write_all(*connection, *message)) return false;
    // Ends the sending direction, which is how the receiver knows the message is complete; without
    // it, it would read on until its deadline. The reply can still come back.
    if (::shutdown(connection->get(), SHUT_WR) != 0) return false;
    auto reply = read_up_to(*connection, 2, deadline);
    return reply && *reply == "ok";
}

}  // namespace

Result<SingleInstance> SingleInstance::claim(const fs::path& data_dir, const Paths& paths,
                                             std::chrono::milliseconds timeout) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return fail(CoreError::io(data_dir, ec));

    const fs::path lock_path = data_dir / LOCK_FILE;
    // The file itself means nothing and may be left from an earlier run; what counts is the lock,
    // which the system drops when its holder ends. O_CLOEXEC keeps programs started from here from
    // inheriting the descriptor and holding the lock on.
    Fd lock(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) return fail(CoreError::io_errno(lock_path, errno));

    int locked;
    do {
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        auto instance = become_primary(data_dir, std::move(lock));
        if (!instance) return fail(std::move(instance).error());
        return SingleInstance{Primary{std::move(*instance)}};
    }
    // EWOULDBLOCK means another open descriptor holds the lock; any other error is a real failure.
    if (errno != EWOULDBLOCK) return fail(CoreError::io_errno(lock_path, errno));

    const auto start = Clock::now();
    for (;;) {
        if (try_hand_over(data_dir, paths)) return SingleInstance{Forwarded{}};
        // Looked at between attempts, so one begun shortly before `timeout` still runs to its own
        // limit and the call can last longer.
        if (Clock::now() - start >= timeout) return fail(CoreError::other(std::string(NOT_ACCEPTED)));
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
}

IoResult<Paths> receive(Fd connection, std::string_view token, Clock::time_point deadline) {
    // The read below follows `deadline` by itself; these timeouts bound the write of the reply.
    if (auto ok = set_timeouts(connection, IO_LIMIT); !ok) return std::unexpected(ok.error());
    // A longer message is cut at the maximum, and an object without its closing brace does not
    // parse.
    auto bytes = read_up_to(connection, MAX_MESSAGE, deadline);
    if (!bytes) return std::unexpected(bytes.error());
    auto message = parse_message(*bytes);
    if (!message) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (!same_token(message->token, token)) return std::unexpected(std::make_error_code(std::errc::permission_denied));
    if (Clock::now() >= deadline) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // The answer goes out before the paths are returned, and a failed write drops them: the sender
    // may then try again without its paths being opened twice.
    if (auto ok = write_all(connection, "ok"); !ok) return std::unexpected(ok.error());
    return std::move(message->paths);
}

Result<void> Instance::serve(Handler handler) && {
    // Held through a shared pointer because the detached threads go on after serve() has returned.
    struct Shared {
        std::string token;
        Handler handler;
        std::mutex handling;  // one list handed on at a time
        std::atomic<int> open{0};
    };
    auto shared = std::make_shared<Shared>();
    shared->token = token;
    shared->handler = std::move(handler);
    // The loop does not use `lock`; moving it in here is what keeps it open for as long as the
    // thread runs.
    auto loop = [listener = std::move(listener), lock = std::move(lock), shared]() {
        // A thread name may have 15 characters, and this one has exactly 15.
        pthread_setname_np(pthread_self(), "single-instance");
        int failures = 0;
        for (;;) {
            Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) {
                // Ignored; a short pause keeps a lasting failure (no descriptors left) from spinning.
                if (errno != EINTR && ++failures > 1) std::this_thread::sleep_for(RETRY_PAUSE);
                continue;
            }
            failures = 0;
            // Only this thread raises the count, so it cannot grow between this test and the
            // increment. A connection is counted until its handler returns, so lists waiting for
            // `handling` take up places too.
            if (shared->open.load() >= MAX_CONNECTIONS) continue;  // closed unread: a flood gets nothing
            const auto deadline = Clock::now() + RECEIVE_LIMIT;
            ++shared->open;
            auto serve_one = [shared, deadline](Fd c) {
                // The connection is closed once receive() is done, so a slow handler does not keep
                // the sender waiting.
                auto paths = receive(std::move(c), shared->token, deadline);
                if (paths && shared->handler) {
                    std::lock_guard handing(shared->handling);
                    // An exception that left the thread's function would end the process.
                    try {
                        shared->handler(std::move(*paths));
                    } catch (...) {
                        // The listener outlives a failing handler; the next start is served again.
                    }
                }
                --shared->open;
            };
            try {
                std::thread(serve_one, std::move(connection)).detach();
            } catch (const std::system_error&) {
                // No thread was started to lower the count. The connection closes unanswered, and
                // its sender can try again.
                --shared->open;
            }
        }
    };
    try {
        std::thread(std::move(loop)).detach();
    } catch (const std::system_error& e) {
        return fail(CoreError::other(os_error_text(e.code())));
    }
    return {};
}

}  // namespace kavrin_core::single_instance
