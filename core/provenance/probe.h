// Finding out, without downloading anything, whether a file on a download server changed:
// HEAD requests with redirects followed by hand, reading what each answer says about the
// file (its size, its ETag and the SHA-256 some servers link to it in a redirect).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/http.h"
#include "core/job.h"
#include "core/provenance/provenance.h"

namespace kavrin_core::provenance {

struct RemoteVersion {
    std::optional<uint64_t> size;
    std::optional<std::string> sha256;  // 64 lower-case hexadecimal digits
    std::optional<std::string> etag;    // normalised

    bool operator==(const RemoteVersion&) const = default;
};

enum class UpdateStatus : uint8_t { UpToDate = 0, UpdateAvailable = 1, Unknown = 2 };

inline constexpr int PROBE_TIMEOUT_SECS = 20;
// The first request and up to eight redirects.
inline constexpr int PROBE_MAX_REQUESTS = 9;

// The first value of the header (name without regard to case) when every byte of it is a
// tab or visible ASCII or a blank; else none.
std::optional<std::string_view> header(std::span<const http::Header> headers, std::string_view name);
// A positive decimal size ("+" allowed, blanks around it); none for 0, a sign alone,
// anything else, or a value past 2^64-1.
std::optional<uint64_t> size_header(std::span<const http::Header> headers, std::string_view name);
// The SHA-256 an "x-linked-etag" value carries, in lower case.
std::optional<std::string> linked_sha(std::string_view value);
// The verdict: digests first, then ETags, else Unknown.
UpdateStatus decide(const RemoteVersion& remote, const std::optional<std::string>& local_sha,
                    const std::optional<Provenance>& sidecar);

// One probe's walk along the redirects: give it every answer, it says which request comes
// next or what was learned. The three failures of its own name the URL it was started with.
class ProbeWalk {
public:
    // Network "{url}: {parser error}" when the URL does not parse.
    static Result<ProbeWalk> start(std::string url);

    // The HEAD request for the current address.
    http::Request request() const { return http::Request{"HEAD", current_, {}, {}, {}, {}}; }
    // After an answer: the next request, or the outcome.
    using Next = std::variant<http::Request, Result<RemoteVersion>>;
    Next on_answer(const Result<http::Response>& answer);

private:
    explicit ProbeWalk(std::string url, std::string current) : url_(std::move(url)), current_(std::move(current)) {}
    CoreError own_error(std::string_view what) const;

    std::string url_;      // as given
    std::string current_;  // the address of the next or last request
    int sent_ = 1;
    RemoteVersion found_;
};

// The probe client: 20 s per request, no automatic redirects.
Result<http::Client> probe_client();

// Probes on one thread, at most `max_in_flight` tasks at a time, started in task order.
// `begin(i)` runs as task i starts and gives the address to probe, or none when the task has
// nothing to probe (it is then over); `on_done(i, outcome)` runs as each probe finishes, in
// finishing order. A client that cannot be built fails every probe.
using ProbeBegin = std::function<std::optional<std::string>(size_t task)>;
using ProbeDone = std::function<void(size_t task, Result<RemoteVersion> outcome)>;
void probe_many(size_t tasks, size_t max_in_flight, const job::CancelToken& cancel, const ProbeBegin& begin,
                const ProbeDone& on_done);

Result<RemoteVersion> probe(std::string_view url);

}  // namespace kavrin_core::provenance
