// One libcurl transfer for a Client and a Request; shared by the single and the batch sender.
// Internal to the http module.
#pragma once

#include <memory>

#include "core/curl_library.h"
#include "core/http.h"

namespace kavrin_core::http::detail {

struct EasyDeleter {
    void operator()(CURL* easy) const { libcurl().easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};

// Makes libcurl's process-wide state once; it is never torn down, so transfers on
// job threads may outlive main().
void ensure_global_init();

// Owns the easy handle and everything it points into. Not movable: libcurl keeps
// pointers to this object for its callbacks.
class Transfer {
public:
    Transfer(const Client& client, const Request& request);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Set when the handle could not be made or configured.
    const std::optional<CoreError>& setup_error() const { return setup_error_; }
    CURL* handle() const { return easy_.get(); }

    // Runs the transfer to its end on this thread.
    Result<Response> perform();
    // The outcome once libcurl reports `code` for this transfer.
    Result<Response> finish(CURLcode code);

private:
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Drives the transfer on a multi handle of its own that wakes often, so the cancel
    // token is looked at while nothing arrives.
    CURLcode perform_watched();
    // Fills the status and address of the answer being received.
    void read_status();

    const Request& request_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    Response response_;
    RedirectPolicy redirects_;
    uint64_t max_body_;
    bool too_large_ = false;
    bool stopped_by_reader_ = false;
    bool cancelled_ = false;
    bool in_redirect_ = false;  // the answer being read is a 3xx
    std::optional<std::string> refused_redirect_;
    bool head_seen_ = false;
    bool stopped_at_head_ = false;
    std::optional<CoreError> setup_error_;
};

}  // namespace kavrin_core::http::detail
