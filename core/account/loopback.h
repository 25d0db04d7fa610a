// The receiver of the browser's one callback during a sign-in: a listener on 127.0.0.1 that
// answers "/callback" and nothing else. The callback carries the authorization code, so
// nothing here logs a request or puts its query into an error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/job.h"
#include "core/single_instance/socket.h"

namespace kavrin_core::account {

using single_instance::Fd;

// The page the browser shows at the end.
struct CallbackPage {
    std::string title;
    std::string message;

    std::string html() const;
};

// An accepted callback whose browser request is still open.
class PendingCallback {
public:
    PendingCallback(std::optional<std::string> code, Fd stream) : code(std::move(code)), stream_(std::move(stream)) {}

    std::optional<std::string> code;  // none when the user denied access

    // Answers the browser with `page` and closes the connection.
    void finish(const CallbackPage& page) &&;

private:
    Fd stream_;
};

class LoopbackLogin {
public:
    static Result<LoopbackLogin> bind();

    uint16_t port() const { return port_; }

    // Waits for the callback with `state` until `cancel` is set (seen within 50 ms) or `timeout`
    // has passed. Connections are read side by side, each within an overall read limit, so a
    // slow client neither blocks the real callback nor the cancel. The listener is closed when
    // this returns, whatever the outcome.
    Result<PendingCallback> wait(std::string_view state, const CallbackPage& failure,
                                 std::chrono::milliseconds timeout, const job::CancelToken& cancel) &&;

private:
    LoopbackLogin(Fd listener, uint16_t port) : listener_(std::move(listener)), port_(port) {}

    Fd listener_;
    uint16_t port_ = 0;
};

// The code of a callback target ("/callback?…"), none for a denial, or why it is refused.
Result<std::optional<std::string>> parse_callback(std::string_view target, std::string_view expected_state);

// "+" as a space and %XX as its byte; a stray "%" stays; the result read as UTF-8 with
// U+FFFD for invalid sequences.
std::string percent_decode(std::string_view text);

// One HTTP/1.1 answer with an HTML body; a failed write is ignored.
void respond(const Fd& stream, std::string_view status, std::string_view body);

std::string escape_html(std::string_view text);

}  // namespace kavrin_core::account
