// At most one running instance per user. A later start hands its paths to the
// running instance over a loopback connection and ends without a window.
//
// data/instance.lock carries the running instance's exclusive lock;
// data/instance.endpoint (mode 0600) tells later starts its port and token.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/single_instance/socket.h"

namespace kavrin_core::single_instance {

inline constexpr std::string_view LOCK_FILE = "instance.lock";
inline constexpr std::string_view ENDPOINT_FILE = "instance.endpoint";
// Largest message the running instance reads.
inline constexpr size_t MAX_MESSAGE = 1024 * 1024;
// Limit of one hand-over attempt on the later start's side: connecting, sending and reading
// the reply together.
inline constexpr std::chrono::milliseconds IO_LIMIT{2000};
// Limit of one whole connection on the running instance's side, from its accept to the reply.
// Shorter than a sender's attempt, so a message is only acted on while its sender still waits.
inline constexpr std::chrono::milliseconds RECEIVE_LIMIT{1500};
// Connections served at once; more are closed at once.
inline constexpr int MAX_CONNECTIONS = 8;
// Pause between two attempts of a later start.
inline constexpr std::chrono::milliseconds RETRY_PAUSE{50};
inline constexpr std::string_view NOT_ACCEPTED = "the running instance did not accept the request";

using Paths = std::vector<std::filesystem::path>;

// The running instance's side. The lock lasts while `lock` stays open, which is
// for the rest of the process once the instance is served.
struct Instance {
    std::string token;  // 43 characters a later start must present
    Fd listener;        // 127.0.0.1, port chosen by the system
    Fd lock;            // instance.lock, exclusively locked

    // Called on the listener thread with every list of paths handed over.
    using Handler = std::function<void(Paths)>;

    // Starts the "single-instance" thread, which accepts connections for the rest of the
    // process and serves each on a thread of its own, so a slow client holds up no other;
    // the handler is called for one list at a time. Returns at once.
    Result<void> serve(Handler handler) &&;
};

struct SingleInstance {
    struct Primary { Instance instance; };  // this process holds the lock
    struct Forwarded {};                    // the running instance took the paths; end this process
    std::variant<Primary, Forwarded> outcome;

    bool is_primary() const { return std::holds_alternative<Primary>(outcome); }

    // Takes the lock in `data_dir`, or hands `paths` to the instance holding it,
    // retrying every 50 ms until `timeout` has passed (the first attempt is always made).
    static Result<SingleInstance> claim(const std::filesystem::path& data_dir, const Paths& paths,
                                        std::chrono::milliseconds timeout);
};

// One exchange on the running instance's side: reads a message (at most 1 MiB),
// checks its token, answers "ok" and returns the paths. The connection is closed. All of
// it must happen before `deadline` (the listener gives RECEIVE_LIMIT); a message that
// took longer is dropped unanswered, since its sender may have given up.
IoResult<Paths> receive(Fd connection, std::string_view token, std::chrono::steady_clock::time_point deadline);

}  // namespace kavrin_core::single_instance
