#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "core/http.h"
#include "core/http_transfer.h"

namespace kavrin_core::http {

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a waiting batch looks at the cancel token.
constexpr int POLL_MS = 50;

}  // namespace

std::vector<Result<Response>> send_many(const Client& client, std::span<const Request> requests,
                                        size_t max_in_flight, const job::CancelToken& cancel,
                                        const OnDone& on_done, InFlight mode) {
    std::vector<Result<Response>> results(requests.size(), fail(CoreError::cancelled()));
    if (requests.empty()) return results;
    detail::ensure_global_init();
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) {
        for (auto& r : results) r = fail(network_error(TransferError{CURLE_FAILED_INIT, "Failed initialization", {}}));
        return results;
    }
    const size_t limit = max_in_flight == 0 ? 1 : max_in_flight;

    struct Running {
        size_t index;
        std::unique_ptr<detail::Transfer> transfer;
    };
    std::deque<Running> running;  // the transfers attached to `multi`
    size_t next = 0;
    bool stopped = false;
    std::vector<bool> settled(requests.size(), false);
    size_t first_unsettled = 0;

    auto settle = [&](size_t index, Result<Response> result) {
        results[index] = std::move(result);
        settled[index] = true;
        while (first_unsettled < settled.size() && settled[first_unsettled]) ++first_unsettled;
        // Once stopped, the caller has what it asked for: later results are kept but not announced.
        if (!stopped && on_done && !on_done(index, results[index])) stopped = true;
    };
    auto has_room = [&] {
        if (mode == InFlight::Window) return next < first_unsettled + limit;
        return running.size() < limit;
    };
    // Starts requests until the limit is reached; a request that cannot start settles at once.
    auto start_more = [&] {
        while (!stopped && !cancel.is_cancelled() && has_room() && next < requests.size()) {
            size_t index = next++;
            auto transfer = std::make_unique<detail::Transfer>(client, requests[index]);
            if (transfer->setup_error()) {
                settle(index, fail(*transfer->setup_error()));
                continue;
            }
            if (CURLMcode mc = curl_multi_add_handle(multi.get(), transfer->handle()); mc != CURLM_OK) {
                settle(index, fail(CoreError::network(curl_multi_strerror(mc))));
                continue;
            }
            running.push_back(Running{index, std::move(transfer)});
        }
    };

    start_more();
    while (!running.empty()) {
        if (stopped || cancel.is_cancelled()) break;
        int still_running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &still_running);
        if (mc != CURLM_OK) {
            for (Running& r : running) settle(r.index, fail(CoreError::network(curl_multi_strerror(mc))));
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = std::find_if(running.begin(), running.end(),
                                   [&](const Running& r) { return r.transfer->handle() == easy; });
            if (it == running.end()) continue;
            curl_multi_remove_handle(multi.get(), easy);
            Running done = std::move(*it);
            running.erase(it);
            settle(done.index, done.transfer->finish(code));
        }
        start_more();
        if (!running.empty() && !stopped && !cancel.is_cancelled())
            curl_multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr);
    }
    // Dropped transfers keep their Cancelled result; detach them before their handles go.
    for (Running& r : running) curl_multi_remove_handle(multi.get(), r.transfer->handle());
    return results;
}

}  // namespace kavrin_core::http
