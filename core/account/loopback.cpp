/*
 * Runs the short-lived local web server that receives the browser's redirect after a sign-in. bind
 * opens a non-blocking listener and learns its port. wait then consumes the object and loops in
 * one thread: it accepts connections, gathers request bytes in Incoming entries and hands a target
 * that starts with "/callback" to parse_callback. A refused callback is answered with the failure
 * page inside wait. An accepted one comes back as a PendingCallback with its connection still
 * open, so the caller picks the final page and sends it with finish.
 */
#include "core/account/loopback.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <vector>

#include "core/utf8.h"

namespace kavrin_core::account {

using single_instance::os_error_text;

namespace {

// Upper bound of one poll call, and so the longest that a cancel, the timeout or a read deadline
// goes unseen while nothing arrives.
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr size_t kChunk = 1024;
// The size is checked after each chunk, so reading stops at 16384 bytes when chunks arrive full
// (16 x 1024), and at 16383 + 1024 = 17407 at the latest.
constexpr size_t kMaxRequest = 16383;
// Browser connections read at once.
constexpr size_t kMaxOpen = 16;

// Handed to the formatter as an argument, because its braces would be taken for replacement fields
// inside the format string.
constexpr std::string_view kStyle =
    "body{font-family:-apple-system,Segoe UI,Roboto,sans-serif;background:#f5f6f8;color:#1f2937;display:flex;"
    "align-items:center;justify-content:center;height:100vh;margin:0}main{background:#fff;border:1px solid "
    "#e1e5eb;border-radius:12px;padding:32px 40px;max-width:420px;text-align:center}h1{font-size:20px;margin:0 0 "
    "8px}p{margin:0;color:#6b7280}";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes the SOCK_NONBLOCK given to accept4: the answer is written with blocking calls under a
// socket timeout, so a full send buffer waits instead of failing at once.
bool set_blocking(const Fd& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    return flags >= 0 && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// One browser connection being read without blocking, with an overall deadline: a client
// that trickles bytes gets no longer than one that sends nothing.
struct Incoming {
    Fd stream;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
    bool ended = false;  // the client ended its sending direction

    // Reads what is there; true once the head is complete, over the limit, or the client ended.
    bool read_more() {
        char buffer[kChunk];
        for (;;) {
            const ssize_t n = ::recv(stream.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                ended = true;
                bytes.clear();  // a failed connection gives nothing to answer
                return true;
            }
            if (n == 0) {
                ended = true;
                return true;
            }
            bytes.append(buffer, static_cast<size_t>(n));
            if (complete()) return true;
        }
        return complete();
    }
    // The whole buffer is searched again after each chunk, so a blank line split across two reads
    // is still found.
    bool complete() const { return bytes.find("\r\n\r\n") != std::string::npos || bytes.size() > kMaxRequest; }
};

// The first two words of the request line: method and target.
std::pair<std::string, std::optional<std::string>> request_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Collecting stops after two words, so "GET /callback?code=a HTTP/1.1" gives "GET" and
    // "/callback?code=a", and the version is not looked at.
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size() && words.size() < 2) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    if (words.empty()) return {"", std::nullopt};
    if (words.size() < 2) return {std::string(words[0]), std::nullopt};
    // Copies, since wait passes in a temporary string that is gone once its statement ends.
    return {std::string(words[0]), std::string(words[1])};
}

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string CallbackPage::html() const {
    const std::string t = escape_html(title);
    return fmt::format(
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width,initial-scale=1\"><title>{0}</title><style>{2}</style></head><body><main>"
        "<h1>{0}</h1><p>{1}</p></main></body></html>",
        t, escape_html(message), kStyle);
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%3D" gives 3 * 16 + 13 = 61, the byte of "=". What is appended is not decoded
            // again, so "%252B" ends as "%2B".
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // The conversion waits until all bytes are joined, because one character may span several
    // escapes: "%C3%A9" is two bytes but one letter.
    return utf8::lossy(bytes);
}

Result<std::optional<std::string>> parse_callback(std::string_view target, std::string_view expected_state) {
    constexpr std::string_view prefix = "/callback";
    const size_t question = target.find('?');
    // The "?" must stand at index 9, right after the prefix, so "/callback" without a query and
    // "/callbacks?code=a" are both refused.
    if (question != prefix.size() || !target.starts_with(prefix))
        return fail(CoreError::other("login callback is malformed"));
    std::map<std::string, std::string> pairs;
    std::string_view rest = target.substr(question + 1);
    for (;;) {
        const size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        // The piece is split before it is decoded, so an escaped "&" or "=" stays inside its
        // value. A piece without "=" is dropped, and a repeated key keeps its last value.
        if (const size_t eq = piece.find('='); eq != std::string_view::npos)
            pairs.insert_or_assign(percent_decode(piece.substr(0, eq)), percent_decode(piece.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    // The state is compared before any other pair is looked at, so neither a denial nor a code
    // counts unless it belongs to this sign-in.
    const auto state = pairs.find("state");
    if (state == pairs.end() || state->second != expected_state)
        return fail(CoreError::other("login state does not match"));
    if (const auto error = pairs.find("error"); error != pairs.end() && error->second == "access_denied")
        return std::optional<std::string>{};
    if (const auto code = pairs.find("code"); code != pairs.end() && !code->second.empty())
        return std::optional<std::string>(code->second);
    return fail(CoreError::other("login callback is malformed"));
}

void respond(const Fd& stream, std::string_view status, std::string_view body) {
    const std::string answer = fmt::format(
        "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nCache-Control: "
        "no-store\r\nConnection: close\r\n\r\n{}",
        status, body.size(), body);
    // A browser that has gone away gets nothing more; write_all never raises SIGPIPE.
    (void)single_instance::write_all(stream, answer);
}

void PendingCallback::finish(const CallbackPage& page) && {
    respond(stream_, "200 OK", page.html());
    stream_.reset();
}

Result<LoopbackLogin> LoopbackLogin::bind() {
    auto listener = single_instance::listen_loopback();
    if (!listener) return fail(CoreError::network(os_error_text(listener.error())));
    // wait accepts in a loop until EAGAIN. On a blocking listener, the accept after the last
    // waiting connection would hang and hold up both cancel and timeout.
    const int flags = ::fcntl(listener->get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener->get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(CoreError::network(os_error_text(single_instance::last_error())));
    auto port = single_instance::local_port(*listener);
    if (!port) return fail(CoreError::network(os_error_text(port.error())));
    return LoopbackLogin(std::move(*listener), *port);
}

Result<PendingCallback> LoopbackLogin::wait(std::string_view state, const CallbackPage& failure,
                                            std::chrono::milliseconds timeout, const job::CancelToken& cancel) && {
    using Clock = std::chrono::steady_clock;
    // Whatever ends the wait closes the port with this object.
    const Fd listener = std::move(listener_);
    const auto start = Clock::now();
    // Connections are read side by side, so a slow one never keeps the real callback waiting.
    std::vector<Incoming> open;
    for (;;) {
        if (cancel.is_cancelled()) return fail(CoreError::cancelled());
        const auto now = Clock::now();
        if (now - start >= timeout) return fail(CoreError::other("login timed out"));
        std::erase_if(open, [&](const Incoming& c) { return now >= c.deadline; });

        // Index 0 is the listener, the only entry whose revents is looked at. The others just wake
        // poll: every open connection is then tried with read_more, which returns at once when
        // nothing is there.
        std::vector<pollfd> watched{{listener.get(), POLLIN, 0}};
        for (const Incoming& c : open) watched.push_back({c.stream.get(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), static_cast<int>(kPoll.count())) < 0 && errno != EINTR)
            return fail(CoreError::network(os_error_text(single_instance::last_error())));

        if (watched[0].revents & POLLIN) {
            for (;;) {
                Fd stream(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (!stream) {
                    // Saved at once, before another call can overwrite errno. The four codes
                    // tested next are passing conditions, and the next poll round picks up
                    // whatever still waits.
                    const int err = errno;
                    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) break;
                    return fail(CoreError::network(os_error_text(std::error_code(err, std::system_category()))));
                }
                // Past the limit a connection is closed at once: a flood cannot crowd out the browser.
                if (open.size() < kMaxOpen) open.push_back(Incoming{std::move(stream), {}, Clock::now() + kReadLimit});
            }
        }
        for (size_t i = 0; i < open.size();) {
            if (!open[i].read_more()) {
                ++i;
                continue;
            }
            // Moved out before the erase so the socket outlives its slot. i stays put, because the
            // next connection slides into this index.
            Incoming done = std::move(open[i]);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            if (!set_blocking(done.stream) || !single_instance::set_timeouts(done.stream, kReadLimit)) continue;
            const auto [method, target] = request_line(utf8::lossy(done.bytes));
            if (method != "GET" || !target) continue;
            if (target->starts_with("/callback")) {
                auto code = parse_callback(*target, state);
                if (!code) {
                    respond(done.stream, "200 OK", failure.html());
                    return fail(code.error());
                }
                return PendingCallback(std::move(*code), std::move(done.stream));
            }
            // Other paths, such as a browser's request for "/favicon.ico", get an answer and the
            // wait goes on.
            respond(done.stream, "404 Not Found", "");
        }
    }
}

}  // namespace kavrin_core::account
