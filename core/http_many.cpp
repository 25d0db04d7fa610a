/*
 * Runs several HTTP requests at once on the calling thread through one libcurl multi handle. Both
 * senders share one cycle: start transfers up to the limit, let libcurl move bytes, hand over what
 * finished, start more, then wait briefly for activity. The batch sender works through a fixed
 * list and stores one result per request; the chain sender asks a callback for each next request
 * and limits tasks rather than transfers. An attached transfer is detached from the multi handle
 * before it is destroyed.
 */
#include <algorithm>
#include <deque>
#include <memory>

#include "core/curl_library.h"
#include "core/http.h"
#include "core/http_transfer.h"

namespace kavrin_core::http {

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { libcurl().multi_cleanup(multi); }
};

// How often a waiting batch looks at the cancel token.
constexpr int POLL_MS = 50;

// Takes every finished transfer off `multi` and out of `running`, handing it to `done`
// with its outcome.
template <class Running, class Done>
void drain_finished(CURLM* multi, std::deque<Running>& running, Done&& done) {
    int queued = 0;
    while (CURLMsg* msg = libcurl().multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Both values are copied out before multi_remove_handle, because libcurl does not keep the
        // message valid past that call.
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = std::find_if(running.begin(), running.end(),
                               [&](const Running& r) { return r.transfer->handle() == easy; });
        if (it == running.end()) continue;
        libcurl().multi_remove_handle(multi, easy);
        // The entry leaves the deque before `done` runs, since `done` may push a new transfer onto
        // `running` and so invalidate `it`. `finished` keeps the transfer alive until `done`
        // returns.
        Running finished = std::move(*it);
        running.erase(it);
        done(finished, code);
    }
}

}  // namespace

std::vector<Result<Response>> send_many(const Client& client, std::span<const Request> requests,
                                        size_t max_in_flight, const job::CancelToken& cancel,
                                        const OnDone& on_done, InFlight mode) {
    std::vector<Result<Response>> results(requests.size(), fail(CoreError::cancelled()));
    if (requests.empty()) return results;
    detail::ensure_global_init();
    // Declared before `running`, so it is destroyed after the transfers that were attached to it.
    std::unique_ptr<CURLM, MultiDeleter> multi(libcurl().multi_init());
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
    // The length of the settled stretch at the front of the list: with 0, 1 and 3 settled it is 2.
    size_t first_unsettled = 0;

    auto settle = [&](size_t index, Result<Response> result) {
        results[index] = std::move(result);
        settled[index] = true;
        while (first_unsettled < settled.size() && settled[first_unsettled]) ++first_unsettled;
        // Once stopped, the caller has what it asked for: later results are kept but not announced.
        if (!stopped && on_done && !on_done(index, results[index])) stopped = true;
    };
    auto has_room = [&] {
        // With a limit of 3 and request 0 still out, 1 and 2 may run, but 3 waits even when both
        // are done; once 0 settles too, 3 to 5 may start. When the window is full, the request at
        // `first_unsettled` is itself running, so the main loop has something to wait for.
        if (mode == InFlight::Window) return next < first_unsettled + limit;
        return running.size() < limit;
    };
    // Starts requests until the limit is reached; a request that cannot start settles at once.
    auto start_more = [&] {
        // Tested anew on each turn, because settling a failed start calls on_done, which may stop
        // the batch.
        while (!stopped && !cancel.is_cancelled() && has_room() && next < requests.size()) {
            size_t index = next++;
            auto transfer = std::make_unique<detail::Transfer>(client, requests[index]);
            if (transfer->setup_error()) {
                settle(index, fail(*transfer->setup_error()));
                continue;
            }
            if (CURLMcode mc = libcurl().multi_add_handle(multi.get(), transfer->handle()); mc != CURLM_OK) {
                settle(index, fail(CoreError::network(libcurl().multi_strerror(mc))));
                continue;
            }
            running.push_back(Running{index, std::move(transfer)});
        }
    };

    start_more();
    while (!running.empty()) {
        if (stopped || cancel.is_cancelled()) break;
        int still_running = 0;
        CURLMcode mc = libcurl().multi_perform(multi.get(), &still_running);
        if (mc != CURLM_OK) {
            // The entries stay in `running`, so the detach loop below still reaches them. Requests
            // not yet started keep Cancelled.
            for (Running& r : running) settle(r.index, fail(CoreError::network(libcurl().multi_strerror(mc))));
            break;
        }
        drain_finished(multi.get(), running,
                       [&](Running& done, CURLcode code) { settle(done.index, done.transfer->finish(code)); });
        start_more();
        if (!running.empty() && !stopped && !cancel.is_cancelled())
            libcurl().multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr);
    }
    // Dropped transfers keep their Cancelled result; detach them before their handles go.
    for (Running& r : running) libcurl().multi_remove_handle(multi.get(), r.transfer->handle());
    return results;
}

void send_chains(size_t tasks, size_t max_in_flight, const job::CancelToken& cancel, const NextStep& next) {
    if (tasks == 0) return;
    detail::ensure_global_init();
    // A null handle is not reported here but in `advance`, so that each started task hears of it
    // as an outcome.
    std::unique_ptr<CURLM, MultiDeleter> multi(libcurl().multi_init());
    const size_t limit = max_in_flight == 0 ? 1 : max_in_flight;

    // The request is kept beside its transfer: libcurl and the transfer point into it.
    struct Running {
        size_t task;
        // Declared before `transfer`, so it is destroyed after it, and on the heap, so its address
        // holds when the entry moves.
        std::unique_ptr<Request> request;
        std::unique_ptr<detail::Transfer> transfer;
    };
    std::deque<Running> running;
    size_t next_task = 0;
    // Counts tasks, not transfers: a task keeps its place while `next` is choosing its following
    // request.
    size_t in_progress = 0;

    // Feeds outcomes to the task until it sends a request or ends.
    auto advance = [&](size_t task, std::optional<Result<Response>> previous) {
        while (true) {
            std::optional<Step> step = next(task, previous ? &*previous : nullptr);
            if (!step) {
                --in_progress;
                return;
            }
            auto request = std::make_unique<Request>(std::move(step->request));
            auto transfer = std::make_unique<detail::Transfer>(*step->client, *request);
            if (transfer->setup_error()) {
                // A request that cannot start is an outcome like any other: the loop asks the task
                // again at once, without a trip through libcurl.
                previous = fail(*transfer->setup_error());
                continue;
            }
            if (!multi) {
                previous = fail(network_error(TransferError{CURLE_FAILED_INIT, "Failed initialization", {}}));
                continue;
            }
            if (CURLMcode mc = libcurl().multi_add_handle(multi.get(), transfer->handle()); mc != CURLM_OK) {
                previous = fail(CoreError::network(libcurl().multi_strerror(mc)));
                continue;
            }
            running.push_back(Running{task, std::move(request), std::move(transfer)});
            return;
        }
    };
    auto start_more = [&] {
        while (!cancel.is_cancelled() && in_progress < limit && next_task < tasks) {
            // Counted before `advance`, which counts it down again if the task ends without a
            // running transfer.
            ++in_progress;
            advance(next_task++, std::nullopt);
        }
    };

    start_more();
    while (!running.empty() && !cancel.is_cancelled()) {
        int still_running = 0;
        CURLMcode mc = libcurl().multi_perform(multi.get(), &still_running);
        if (mc != CURLM_OK) {
            // The loop itself broke: every request out gets that error, and its task may go on.
            std::deque<Running> failed = std::move(running);
            // Emptied explicitly, as a moved-from deque has no guaranteed content; `advance` below
            // adds new transfers to it while `failed` is walked.
            running.clear();
            for (Running& r : failed) {
                libcurl().multi_remove_handle(multi.get(), r.transfer->handle());
                advance(r.task, fail(CoreError::network(libcurl().multi_strerror(mc))));
            }
            start_more();
            continue;
        }
        drain_finished(multi.get(), running,
                       [&](Running& done, CURLcode code) { advance(done.task, done.transfer->finish(code)); });
        start_more();
        if (!running.empty() && !cancel.is_cancelled())
            libcurl().multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr);
    }
    for (Running& r : running) libcurl().multi_remove_handle(multi.get(), r.transfer->handle());
}

}  // namespace kavrin_core::http
