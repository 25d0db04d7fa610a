/*
 * Asks servers about a file's size, ETag and SHA-256 with HEAD requests and judges whether a local
 * copy is out of date. A ProbeWalk holds one task's state: request() gives what to send,
 * on_answer() takes the answer and yields either the next request or the outcome. probe_many
 * drives many walks over one client through http::send_chains, and probe is the same with a single
 * task. Addresses, both the first and each redirect's, go through resolve, so a redirect cannot
 * leave http and https.
 */
#include "core/provenance/probe.h"

#include "core/curl_library.h"
#include <fmt/format.h>

#include <charconv>
#include <memory>

#include "core/provenance/digest.h"

namespace kavrin_core::provenance {

namespace {

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { http::libcurl().url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// `reference` resolved against `base` (none: `reference` must be absolute); the address
// text, or the parser's error text. Only http and https addresses are accepted.
std::expected<std::string, std::string> resolve(const std::string* base, const std::string& reference) {
    // Must come first: everything below calls libcurl through http::libcurl().
    if (auto loaded = http::load_curl(); !loaded) return std::unexpected(loaded.error().display());
    Url url(http::libcurl().url());
    if (!url) return std::unexpected(std::string("out of memory"));
    if (base) {
        if (CURLUcode rc = http::libcurl().url_set(url.get(), CURLUPART_URL, base->c_str(), 0); rc != CURLUE_OK)
            return std::unexpected(std::string(http::libcurl().url_strerror(rc)));
    }
    // With a base already set, libcurl resolves a relative reference against it: "/x" keeps the
    // base's scheme and host. The flag lets schemes unknown to libcurl through the parser, so that
    // the check below names them in its own message.
    if (CURLUcode rc = http::libcurl().url_set(url.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::unexpected(std::string(http::libcurl().url_strerror(rc)));
    char* scheme = nullptr;
    if (http::libcurl().url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return std::unexpected(std::string("address without scheme"));
    // Copied because the text belongs to libcurl and has to be released with its own free
    // function.
    const std::string s = scheme;
    http::libcurl().free(scheme);
    if (s != "http" && s != "https") return std::unexpected(fmt::format("unsupported scheme '{}'", s));
    char* text = nullptr;
    if (CURLUcode rc = http::libcurl().url_get(url.get(), CURLUPART_URL, &text, 0); rc != CURLUE_OK)
        return std::unexpected(std::string(http::libcurl().url_strerror(rc)));
    std::string out = text;
    http::libcurl().free(text);
    return out;
}

}  // namespace

std::optional<std::string_view> header(std::span<const http::Header> headers, std::string_view name) {
    for (const http::Header& h : headers) {
        // The first header of this name decides: if its value has an unfit byte the result is
        // none, even when a later one would do.
        if (!same_ignoring_case(h.name, name)) continue;
        for (unsigned char c : h.value)
            if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
        return std::string_view(h.value);
    }
    return std::nullopt;
}

std::optional<uint64_t> size_header(std::span<const http::Header> headers, std::string_view name) {
    auto value = header(headers, name);
    if (!value) return std::nullopt;
    std::string_view text = trim(*value);
    // from_chars does not take a plus sign, so one is removed here; a second one fails the digit
    // test below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t n = 0;
    // Digits alone can still be too large: 18446744073709551616 is one past the range, sets `ec`
    // and gives none.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size() || n == 0) return std::nullopt;
    return n;
}

// normalize_etag takes off the weak mark and the quotes first, so the length test sees the bare
// tag. Tags of another length or with other characters are ordinary ETags and give none.
std::optional<std::string> linked_sha(std::string_view value) {
    auto tag = normalize_etag(value);
    if (!tag || tag->size() != 64) return std::nullopt;
    std::string out = *tag;
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c + 32);
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return out;
}

// When both digests are known they settle it, and differing ETags no longer matter. The ETag
// comparison needs one in the sidecar and one from the server.
UpdateStatus decide(const RemoteVersion& remote, const std::optional<std::string>& local_sha,
                    const std::optional<Provenance>& sidecar) {
    if (local_sha && remote.sha256)
        return same_ignoring_case(*local_sha, *remote.sha256) ? UpdateStatus::UpToDate : UpdateStatus::UpdateAvailable;
    if (sidecar && sidecar->etag && remote.etag)
        return same_ignoring_case(*sidecar->etag, *remote.etag) ? UpdateStatus::UpToDate : UpdateStatus::UpdateAvailable;
    return UpdateStatus::Unknown;
}

Result<ProbeWalk> ProbeWalk::start(std::string url) {
    auto parsed = resolve(nullptr, url);
    if (!parsed) return fail(CoreError::network(fmt::format("{}: {}", url, parsed.error())));
    std::string current = std::move(*parsed);
    return ProbeWalk(std::move(url), std::move(current));
}

CoreError ProbeWalk::own_error(std::string_view what) const {
    return CoreError::network(fmt::format("{}: {}", url_, what));
}

// Each answer adds to found_, which is returned once an answer is neither a redirect nor an error
// status. A failure at any hop drops what was gathered before it.
ProbeWalk::Next ProbeWalk::on_answer(const Result<http::Response>& answer) {
    if (!answer) return Result<RemoteVersion>(fail(answer.error()));
    const http::Response& r = *answer;
    // What an earlier hop announced stays: a redirect's linked values describe the file itself.
    if (!found_.sha256) {
        if (auto linked = header(r.headers, "x-linked-etag")) found_.sha256 = linked_sha(*linked);
    }
    if (!found_.size) found_.size = size_header(r.headers, "x-linked-size");
    if (r.status >= 300 && r.status <= 399) {
        // A redirect's own etag and content-length are not read, since they describe the redirect
        // and not the file.
        auto location = header(r.headers, "location");
        if (!location) return Result<RemoteVersion>(fail(own_error("redirect without location")));
        auto next = resolve(&current_, std::string(*location));
        if (!next) return Result<RemoteVersion>(fail(own_error(next.error())));
        current_ = std::move(*next);
        // sent_ starts at 1 for the first request. Eight redirects bring it to 9, and a ninth
        // redirect fails here without another request.
        if (sent_ >= PROBE_MAX_REQUESTS) return Result<RemoteVersion>(fail(own_error("too many redirects")));
        ++sent_;
        return request();
    }
    if (auto status = http::error_for_status(r); !status) return Result<RemoteVersion>(fail(status.error()));
    if (auto tag = header(r.headers, "etag")) found_.etag = normalize_etag(*tag);
    // Only a fallback: a size linked by this or an earlier answer is kept.
    if (!found_.size) found_.size = size_header(r.headers, "content-length");
    return Result<RemoteVersion>(found_);
}

Result<http::Client> probe_client() { return http::probe_client(http::timeout_secs(PROBE_TIMEOUT_SECS)); }

void probe_many(size_t tasks, size_t max_in_flight, const job::CancelToken& cancel, const ProbeBegin& begin,
                const ProbeDone& on_done) {
    // Built once and shared by all tasks; each Step points to it, so it has to live until
    // send_chains returns.
    auto client = probe_client();
    std::vector<std::optional<ProbeWalk>> walks(tasks);
    http::send_chains(tasks, max_in_flight, cancel,
                      [&](size_t i, const Result<http::Response>* previous) -> std::optional<http::Step> {
                          // No previous answer means the task is just starting. begin runs before
                          // the client is looked at, so a task with nothing to probe ends without
                          // on_done even when the client could not be built.
                          if (!previous) {
                              std::optional<std::string> url = begin(i);
                              if (!url) return std::nullopt;
                              if (!client) {
                                  on_done(i, fail(client.error()));
                                  return std::nullopt;
                              }
                              auto walk = ProbeWalk::start(std::move(*url));
                              if (!walk) {
                                  on_done(i, fail(walk.error()));
                                  return std::nullopt;
                              }
                              walks[i] = std::move(*walk);
                              return http::Step{&*client, walks[i]->request()};
                          }
                          ProbeWalk::Next next = walks[i]->on_answer(*previous);
                          if (auto* request = std::get_if<http::Request>(&next))
                              return http::Step{&*client, std::move(*request)};
                          // The walk is over and is freed before the callback; `next` holds the
                          // outcome on its own.
                          walks[i].reset();
                          on_done(i, std::move(std::get<Result<RemoteVersion>>(next)));
                          return std::nullopt;
                      });
}

Result<RemoteVersion> probe(std::string_view url) {
    // Stands if on_done never runs; otherwise the callback replaces it.
    Result<RemoteVersion> out = fail(CoreError::cancelled());
    probe_many(
        1, 1, job::CancelToken(), [&](size_t) { return std::optional<std::string>(url); },
        [&](size_t, Result<RemoteVersion> r) { out = std::move(r); });
    return out;
}

}  // namespace kavrin_core::provenance
