// Every outbound HTTP request of the program goes through a client built here, so all
// of them identify the program the same way and fail with the same error variant.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::http {

inline constexpr std::string_view USER_AGENT = "Kavrin-Desktop/0.1.9";
inline constexpr long MAX_REDIRECTS = 10;
// The most body bytes a client collects into memory by default: far above any real answer of
// the services the program talks to, far below what an answer without end would cost.
inline constexpr uint64_t MAX_BODY_BYTES = 16ull << 20;

enum class RedirectPolicy {
    Follow,      // up to MAX_REDIRECTS, http and https only
    None,        // a redirect answer reaches the caller unchanged
    SameOrigin,  // as Follow while scheme, host and port stay; any other redirect fails the request
};

using Timeout = std::optional<std::chrono::milliseconds>;

// A time-out of `secs` seconds from a settings value. Values too large for milliseconds
// saturate, so a huge hand-edited number means "very long", never a wrapped negative.
inline Timeout timeout_secs(uint64_t secs) {
    constexpr uint64_t max_secs = static_cast<uint64_t>(std::chrono::milliseconds::max().count() / 1000);
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(secs, max_secs)) * 1000);
}

struct Header {
    std::string name;
    std::string value;
};

struct Response;

// One request. `on_data`, when set, receives the body in pieces instead of the
// response collecting it; `total` is the announced length (0 when unknown).
// Returning false from it stops the transfer, which then fails with Cancelled.
// `on_head`, when set, sees the final answer's status line and headers once, before the
// first piece of a body; returning false ends the transfer there, and the send gives
// that answer without its body (a caller that does not want an error page's body).
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    std::function<bool(std::string_view chunk, uint64_t total)> on_data;
    std::function<bool(const Response& head)> on_head;
    // When set, a send waiting for bytes looks at it several times a second and ends with
    // Cancelled once it is set, whether or not anything arrives.
    std::optional<job::CancelToken> cancel;
    // When not zero, a transfer that receives nothing for this long fails as a network error.
    std::chrono::seconds stall_limit{0};

    static Request get(std::string url) { return Request{"GET", std::move(url), {}, {}, {}, {}}; }
    static Request post(std::string url, std::string body, std::string_view content_type) {
        return Request{"POST", std::move(url), {{"Content-Type", std::string(content_type)}}, std::move(body), {}, {}};
    }
};

struct Response {
    long status = 0;
    std::string reason;             // the reason phrase of the final status line
    std::string url;                // the address that gave the final answer
    std::vector<Header> headers;    // of the final answer, in arrival order
    std::string body;               // empty when the request streamed it to on_data

    // First header of that name (case-insensitive), if any.
    std::optional<std::string_view> header(std::string_view name) const;
    bool is_success() const { return status >= 200 && status < 300; }
};

// A failure of the transfer library, as it words it.
struct TransferError {
    int code = 0;        // the library's error code
    std::string text;    // its short description
    std::string detail;  // the longer message of this transfer, when it gave one
};

// What kind of failure the library's error code is.
error::NetFault fault_of(int code);
// The Network error whose text is the library error's own text, with its fault kind.
CoreError network_error(TransferError error);

// A status of 400 to 599 as a Network error ("HTTP status client error (404 Not Found) for url (…)")
// carrying the status; success for every other status.
Result<void> error_for_status(const Response& response);

// A configured client. It holds settings only: each request gets its own transfer,
// so one client is safe to share between threads and requests.
class Client {
public:
    Result<Response> send(const Request& request) const;
    Result<Response> get(std::string url) const { return send(Request::get(std::move(url))); }

    const Timeout& timeout() const { return timeout_; }
    RedirectPolicy redirects() const { return redirects_; }
    uint64_t max_body() const { return max_body_; }

private:
    friend Result<Client> build(Timeout, RedirectPolicy, uint64_t);
    Client(Timeout timeout, RedirectPolicy redirects, uint64_t max_body)
        : timeout_(timeout), redirects_(redirects), max_body_(max_body) {}

    Timeout timeout_;
    RedirectPolicy redirects_;
    uint64_t max_body_;
};

// The one builder: our user agent, the redirect policy, and the overall time limit of each
// request (connection, sending, answer and the whole body) when one is given. A body collected
// into the response that grows past `max_body` ends the transfer at once and fails the request
// as the service's failure (a streamed body is the reader's to limit).
Result<Client> build(Timeout timeout, RedirectPolicy redirects, uint64_t max_body = MAX_BODY_BYTES);
// Whether `location` (absolute, or relative to `base`) has the scheme, host and port of `base`.
// The refusal text when it has not: a request carrying credentials must not take them elsewhere.
std::optional<std::string> cross_origin_refusal(const std::string& base, const std::string& location);

// The usual client: follows up to ten redirects.
Result<Client> client(Timeout timeout);
// Follows no redirect, so the caller sees a 3xx answer as it came.
Result<Client> probe_client(Timeout timeout);

// Several requests in flight at once on one thread.
//
// Sends `requests` through `client` with at most `max_in_flight` transfers running at a time
// (0 counts as 1), starting them in list order. `on_done(index, result)` runs on the calling
// thread as each one finishes; returning false stops the batch (and the calls). Once `cancel` is set or
// on_done has returned false, no further request starts and the ones still running are dropped.
// Blocks until then; returns one result per request in request order, where a request that
// never finished holds the Cancelled error.
//
// With InFlight::Window, request i also waits until every request before i - max_in_flight + 1
// has finished: the started requests whose answers the caller cannot use yet (an earlier one is
// still out) stay within max_in_flight consecutive places.
using OnDone = std::function<bool(size_t index, const Result<Response>& result)>;
enum class InFlight { Running, Window };
std::vector<Result<Response>> send_many(const Client& client, std::span<const Request> requests,
                                        size_t max_in_flight, const job::CancelToken& cancel,
                                        const OnDone& on_done = {}, InFlight mode = InFlight::Running);


// Chains of requests on one thread: a task sends one request, looks at the answer, and may
// send another (a redirect followed by hand), all on the same multi-transfer loop.
//
// `next(task, previous)` gives the task's next step, or none once the task is over; `previous`
// is null for the task's first step and else the outcome of its last request. At most
// `max_in_flight` tasks (0 counts as 1) are in progress at once, started in task order; a task
// stays in progress from its first step until `next` gives none. `next` runs on the calling
// thread. Once `cancel` is set, nothing more is sent and the call returns, leaving the tasks
// still in progress unfinished (`next` is not called for them again).
struct Step {
    const Client* client = nullptr;
    Request request;
};
using NextStep = std::function<std::optional<Step>(size_t task, const Result<Response>* previous)>;
void send_chains(size_t tasks, size_t max_in_flight, const job::CancelToken& cancel, const NextStep& next);

}  // namespace kavrin_core::http
