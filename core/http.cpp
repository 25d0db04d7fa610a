/*
 * Runs HTTP requests through libcurl, one easy handle for each request. Client::send builds a
 * Transfer, whose constructor sets the options and records any failure in setup_error_; perform
 * then runs it. While it runs, the callbacks fill response_ and, when they stop the transfer, set
 * a flag that says why. finish reads those flags before libcurl's own code and returns the
 * response or an error. A client has to come from build first, since that loads the library and
 * initialises it.
 */
#include "core/http.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "core/http_transfer.h"

namespace kavrin_core::http {

namespace {

// The casts are needed because std::tolower is undefined for negative values, which a plain char
// can have.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result is a view into the caller's text and lives no longer than that. Line ends are taken
// off the back alone.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Visible characters, blanks and tabs; no other control character and no DEL.
bool valid_header_value(std::string_view value) {
    // Bytes from 0x80 up pass, so UTF-8 values are accepted, while a carriage return or line feed
    // is refused.
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

TransferError transfer_error(CURLcode code, const char* detail) {
    return TransferError{static_cast<int>(code), libcurl().easy_strerror(code), detail ? detail : ""};
}

// libcurl reads only the lower-case http_proxy (a guard for CGI programs, which a desktop
// program is not); the upper-case name is honoured here too.
const char* upper_case_http_proxy(std::string_view url) {
    if (url.size() < 7 || !iequals(url.substr(0, 7), "http://")) return nullptr;
    // A lower-case variable that is set and not empty wins: libcurl reads it by itself, and a
    // proxy option set here would override it.
    if (const char* lower = std::getenv("http_proxy"); lower && *lower) return nullptr;
    const char* upper = std::getenv("HTTP_PROXY");
    return upper && *upper ? upper : nullptr;
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    // With repeated headers the first one is returned. The view points into this response and ends
    // with it.
    for (const Header& h : headers)
        if (iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

// Sorts libcurl codes into the kinds of fault the rest of the program knows. Codes not listed,
// such as a failed initialisation or lack of memory, count as Unreachable.
error::NetFault fault_of(int code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return error::NetFault::Stalled;
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_RECV_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return error::NetFault::Damaged;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return error::NetFault::Insecure;
        case CURLE_TOO_MANY_REDIRECTS: return error::NetFault::RedirectLoop;
        default: return error::NetFault::Unreachable;
    }
}

CoreError network_error(TransferError error) {
    const error::NetFault fault = fault_of(error.code);
    // The detail is added just when it says more than the general text: text "A" with detail "B"
    // gives "A: B", with an empty detail or "A" again it gives "A".
    if (error.detail.empty() || error.detail == error.text) return CoreError::network_fault(fault, std::move(error.text));
    return CoreError::network_fault(fault, fmt::format("{}: {}", error.text, error.detail));
}

Result<void> error_for_status(const Response& response) {
    // Statuses outside 400 to 599 are no error here, redirects included. A 404 with the reason
    // "Not Found" reads "client error (404 Not Found)", and the number is also passed on
    // separately.
    if (response.status < 400 || response.status > 599) return {};
    std::string_view kind = response.status < 500 ? "client" : "server";
    std::string code = response.reason.empty() ? fmt::format("{}", response.status)
                                               : fmt::format("{} {}", response.status, response.reason);
    return fail(CoreError::service(fmt::format("HTTP status {} error ({}) for url ({})", kind, code, response.url),
                                   response.status));
}

Result<Client> build(Timeout timeout, RedirectPolicy redirects, uint64_t max_body) {
    // Every transfer goes through a client: the library is there for all of them.
    if (auto loaded = load_curl(); !loaded) return fail(loaded.error());
    // Has to come after loading, as it calls into the library, and before the first easy handle is
    // made.
    detail::ensure_global_init();
    // Probe the library once so a broken installation shows here rather than on first use.
    std::unique_ptr<CURL, detail::EasyDeleter> probe(libcurl().easy_init());
    if (!probe) return fail(network_error(TransferError{CURLE_FAILED_INIT, libcurl().easy_strerror(CURLE_FAILED_INIT), {}}));
    return Client(timeout, redirects, max_body);
}

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { libcurl().url_cleanup(url); }
};

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// libcurl allocates the text and its own free must release it, so it is copied first. A part that
// is absent gives nothing.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (libcurl().url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    libcurl().free(text);
    return out;
}

std::optional<Origin> origin_of(CURLU* url) {
    auto scheme = url_part(url, CURLUPART_SCHEME, 0);
    auto host = url_part(url, CURLUPART_HOST, 0);
    // The scheme's usual port is filled in when the address has none, so an https address with
    // port 443 written out equals the same one without it.
    auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

}  // namespace

// Returns nothing when the redirect may be followed, otherwise the reason for refusing it. A
// failure to load the library or to read either address also counts as a refusal.
std::optional<std::string> cross_origin_refusal(const std::string& base, const std::string& location) {
    if (auto loaded = load_curl(); !loaded) return loaded.error().display();
    std::unique_ptr<CURLU, UrlDeleter> url(libcurl().url());
    if (!url || libcurl().url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return fmt::format("redirect from an address that cannot be read: {}", base);
    // Must be read before the location is set, because the same handle then holds the new address.
    const auto from = origin_of(url.get());
    // Setting a URL on a handle that holds one resolves a relative location against it.
    if (libcurl().url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fmt::format("redirect to an address that cannot be read: {}", location);
    const auto to = origin_of(url.get());
    // An origin that could not be worked out on either side is treated as a different one, so the
    // redirect is refused.
    if (from && to && *from == *to) return std::nullopt;
    const auto target = url_part(url.get(), CURLUPART_URL, 0);
    return fmt::format("redirect to another server refused: {}", target ? *target : location);
}

Result<Client> client(Timeout timeout) { return build(timeout, RedirectPolicy::Follow); }

// A redirect is handed back as the answer itself, with its Location header among the others.
Result<Client> probe_client(Timeout timeout) { return build(timeout, RedirectPolicy::None); }

Result<Response> Client::send(const Request& request) const {
    detail::Transfer transfer(*this, request);
    // Checked before perform, since after a setup error the handle may be null or half configured.
    if (transfer.setup_error()) return fail(*transfer.setup_error());
    return transfer.perform();
}

namespace detail {

void ensure_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { libcurl().global_init(CURL_GLOBAL_DEFAULT); });
}

// Failures are left in setup_error_ instead of being thrown. libcurl keeps a pointer to the
// request's body, not a copy, so the request has to outlive the transfer.
Transfer::Transfer(const Client& client, const Request& request)
    : request_(request), easy_(libcurl().easy_init()), redirects_(client.redirects()), max_body_(client.max_body()) {
    if (!easy_) {
        setup_error_ = network_error(transfer_error(CURLE_FAILED_INIT, nullptr));
        return;
    }
    CURL* e = easy_.get();
    CURLcode rc = CURLE_OK;
    // Once an option fails the later ones are skipped, so rc keeps the first error until it is
    // turned into setup_error_ at the end.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = libcurl().easy_setopt(e, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_USERAGENT, USER_AGENT.data());
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // SameOrigin also lets libcurl follow; on_header is what stops it at a foreign address.
    if (client.redirects() != RedirectPolicy::None) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else {
        set(CURLOPT_FOLLOWLOCATION, 0L);
    }
    // This limit covers the whole transfer, body included, whereas stall_limit further down
    // restarts its count whenever data flows.
    if (client.timeout()) {
        // libcurl reads 0 as "no limit"; a zero limit means every request runs out of time at once.
        if (client.timeout()->count() <= 0) {
            setup_error_ = network_error(
                transfer_error(CURLE_OPERATION_TIMEDOUT, "Operation timed out after 0 milliseconds"));
            return;
        }
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout()->count()));
    }
    if (const char* proxy = upper_case_http_proxy(request.url)) set(CURLOPT_PROXY, proxy);

    if (request.method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
        // Setting the post fields makes the request a POST; for PUT and the like this replaces
        // just the method word and the body is sent the same way.
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        // libcurl copies the line. On failure it returns null and leaves the old list intact, so
        // list is kept and can still be freed.
        curl_slist* next = libcurl().slist_append(list, line.c_str());
        if (!next) rc = CURLE_OUT_OF_MEMORY;
        else list = next;
    };
    for (const Header& h : request.headers) {
        // libcurl sends header text as given: a line break in a value would start a header of its own.
        if (!valid_header_value(h.value)) {
            // headers_ does not own the list yet, so this early return has to free it.
            libcurl().slist_free_all(list);
            // The value is a key often: only the header's name is told.
            setup_error_ = CoreError::network_fault(error::NetFault::BadHeader,
                                                    fmt::format("invalid HTTP header value for {}", h.name));
            return;
        }
        // To libcurl "Name:" without a value means leave that header out, and "Name;" means send
        // it empty. The Expect line below relies on the first form.
        append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    append("Expect:");  // no 100-continue round trip for large bodies
    // libcurl reads the list during the transfer without copying it, so headers_ holds it until
    // then.
    headers_.reset(list);
    set(CURLOPT_HTTPHEADER, headers_.get());

    // A streamed body is handed on in larger pieces: fewer calls into the reader, and
    // fewer writes for a reader that saves to disk.
    if (request.on_data) set(CURLOPT_BUFFERSIZE, 256L * 1024);
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PRIVATE, this);
    // The progress callback is silent unless NOPROGRESS is 0. It notices a cancel while data is
    // being handled; perform_watched notices it between rounds.
    if (request.cancel) {
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        set(CURLOPT_XFERINFODATA, this);
    }
    // The limit is given to libcurl in seconds. When it runs out the code is
    // CURLE_OPERATION_TIMEDOUT, which fault_of reports as Stalled, like the overall timeout.
    if (request.stall_limit.count() > 0) {
        // Less than one byte a second over the whole limit: nothing has come.
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit.count()));
    }
    if (rc != CURLE_OK) setup_error_ = network_error(transfer_error(rc, nullptr));
}

// libcurl calls this once for each complete header line; returning anything but the full size
// aborts the transfer.
size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer starts (after a redirect or an interim status): forget the last one's headers.
        t->response_.headers.clear();
        // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first blank, then code "404"
        // and reason "Not Found". A status line without a reason leaves it empty.
        std::string_view rest = trim(line);
        auto sp = rest.find(' ');
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
        auto sp2 = rest.find(' ');
        t->response_.reason = sp2 == std::string_view::npos ? "" : std::string(trim(rest.substr(sp2 + 1)));
        const std::string_view code = rest.substr(0, sp2);
        // 304 answers a conditional request and leads nowhere, so a Location beside it is not
        // checked.
        t->in_redirect_ = code.size() == 3 && code[0] == '3' && code != "304";
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Split at the first colon, so colons inside the value survive. The blank line that ends
        // the headers has none and falls through.
        Header header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
        if (t->redirects_ == RedirectPolicy::SameOrigin && t->in_redirect_ && iequals(header.name, "Location")) {
            // Checked before libcurl follows: it would re-send every header of the request to the new place.
            char* current = nullptr;
            // Gives the address of the current hop, not of the first request, so a relative
            // location in a chain of redirects resolves correctly.
            libcurl().easy_getinfo(t->easy_.get(), CURLINFO_EFFECTIVE_URL, &current);
            t->refused_redirect_ = cross_origin_refusal(current ? current : t->request_.url, header.value);
            // Returning 0 makes libcurl fail with a write error; finish looks at refused_redirect_
            // first and reports the real reason.
            if (t->refused_redirect_) return 0;
        }
        t->response_.headers.push_back(std::move(header));
    }
    return size * count;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view chunk(data, size * count);
    // on_head runs once, at the first piece of the body, so an answer without a body never reaches
    // it. The status and address are read beforehand so that it sees them filled in.
    if (t->request_.on_head && !t->head_seen_) {
        t->head_seen_ = true;
        t->read_status();
        if (!t->request_.on_head(t->response_)) {
            t->stopped_at_head_ = true;
            return 0;
        }
    }
    if (!t->request_.on_data) {
        curl_off_t announced = -1;
        libcurl().easy_getinfo(t->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // The stored body never exceeds max_body_, so the subtraction below cannot wrap: with a
        // limit of 10 and 8 bytes held, a piece of 3 is refused. An announced length over the
        // limit is refused at the first piece.
        const uint64_t have = t->response_.body.size();
        if ((announced > 0 && static_cast<uint64_t>(announced) > t->max_body_) || chunk.size() > t->max_body_ - have) {
            // Returning short ends the transfer now; its connection is closed, not kept for reuse.
            t->too_large_ = true;
            return 0;
        }
        t->response_.body.append(chunk);
        return chunk.size();
    }
    // An unknown length stays at -1 and is passed to the reader as 0. max_body_ is not applied to
    // streamed bodies.
    curl_off_t length = -1;
    libcurl().easy_getinfo(t->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!t->request_.on_data(chunk, length > 0 ? static_cast<uint64_t>(length) : 0)) {
        t->stopped_by_reader_ = true;
        return 0;
    }
    return chunk.size();
}

// A result other than 0 tells libcurl to abort; cancelled_ lets finish report a cancel instead of
// a network error.
int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (!t->request_.cancel || !t->request_.cancel->is_cancelled()) return 0;
    t->cancelled_ = true;
    return 1;
}

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { libcurl().multi_cleanup(multi); }
};

// How long a watched transfer sleeps at most between two looks at its cancel token.
constexpr int WATCH_MS = 100;

}  // namespace

// Used in place of easy_perform so that the token is looked at even while the connection is
// silent. request_.cancel must not be null.
CURLcode Transfer::perform_watched() {
    std::unique_ptr<CURLM, MultiDeleter> multi(libcurl().multi_init());
    if (!multi) return CURLE_FAILED_INIT;
    if (libcurl().multi_add_handle(multi.get(), easy_.get()) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (libcurl().multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Looked at before the token, so a transfer that completes in this round keeps its own
        // result even if a cancel has just come.
        if (CURLMsg* msg = libcurl().multi_info_read(multi.get(), &queued); msg && msg->msg == CURLMSG_DONE) {
            code = msg->data.result;
            break;
        }
        if (request_.cancel->is_cancelled()) {
            cancelled_ = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Wakes early when a socket is ready or a libcurl timer is due; WATCH_MS is the longest
        // wait.
        libcurl().multi_poll(multi.get(), nullptr, 0, WATCH_MS, nullptr);
    }
    // Detached before the multi handle goes; the easy handle then closes its connection.
    libcurl().multi_remove_handle(multi.get(), easy_.get());
    return code;
}

Result<Response> Transfer::perform() {
    if (request_.cancel) return finish(perform_watched());
    return finish(libcurl().easy_perform(easy_.get()));
}

// Needs the easy handle alive. The address is the one reached after redirects, which may differ
// from the one requested.
void Transfer::read_status() {
    long status = 0;
    libcurl().easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    response_.status = status;
    char* url = nullptr;
    if (libcurl().easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response_.url = url;
}

Result<Response> Transfer::finish(CURLcode code) {
    // The flags come before the code because a callback that stops a transfer leaves libcurl with
    // a general write or abort error.
    if (refused_redirect_) return fail(CoreError::network_fault(error::NetFault::RedirectRefused, *refused_redirect_));
    if (stopped_by_reader_ || cancelled_) return fail(CoreError::cancelled());
    // Stopping at the head is a success: the response has its status, address and headers but an
    // empty body.
    if (stopped_at_head_) return std::move(response_);
    if (too_large_) {
        // The shift rounds down: 4194304 prints as "4 MiB" and 1572864 as "1 MiB", while 1000
        // stays "1000 bytes".
        const std::string limit = max_body_ >= (1u << 20) ? fmt::format("{} MiB", max_body_ >> 20)
                                                          : fmt::format("{} bytes", max_body_);
        return fail(CoreError::answer_too_large(fmt::format("answer larger than {}", limit)));
    }
    if (code != CURLE_OK) return fail(network_error(transfer_error(code, error_buffer_)));
    read_status();
    return std::move(response_);
}

}  // namespace detail

}  // namespace kavrin_core::http
