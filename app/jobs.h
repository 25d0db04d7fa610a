// Background jobs: one detached thread per job, talking to the UI thread only
// through its own channel of events and a redraw request after every event.
//
//   JobHandle<Doc> h = runner.spawn<Doc>([path](const JobContext& ctx) { return open(path, ctx); });
//   // every frame:
//   h.poll();
//   if (h.result) { ...take it... }
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_desktop::jobs {

using kavrin_core::CoreError;
using kavrin_core::job::CancelToken;
using kavrin_core::job::JobContext;
using kavrin_core::job::Progress;

// The one error type of a finished job, as the interface shows it.
class JobError {
public:
    struct Cancelled { bool operator==(const Cancelled&) const = default; };
    struct Offline { std::string text; bool operator==(const Offline&) const = default; };
    struct Failed { std::string text; bool operator==(const Failed&) const = default; };
    struct Unavailable { std::string text; bool operator==(const Unavailable&) const = default; };
    struct Message { std::string text; bool operator==(const Message&) const = default; };
    // A service was reached and failed: its HTTP status and its own words (`text`), if any.
    struct Service {
        long status = 0;
        std::string text;
        bool operator==(const Service&) const = default;
    };
    // An AI provider whose key was never set; `text` names the provider.
    struct MissingKey { std::string text; bool operator==(const MissingKey&) const = default; };
    // The answer passed the size we accept (its status, often 200, says nothing).
    struct TooLarge { std::string text; bool operator==(const TooLarge&) const = default; };
    // The service stopped sending for longer than the request allows.
    struct Stalled { std::string text; bool operator==(const Stalled&) const = default; };
    struct TooSlow { std::string text; bool operator==(const TooSlow&) const = default; };
    struct RedirectRefused { std::string text; bool operator==(const RedirectRefused&) const = default; };
    // The answer came cut short or was not what the service speaks (not JSON, say).
    struct Damaged { std::string text; bool operator==(const Damaged&) const = default; };
    // The connection is not secure: the other side's certificate is not trusted.
    struct Insecure { std::string text; bool operator==(const Insecure&) const = default; };
    // The service redirects in a loop.
    struct RedirectLoop { std::string text; bool operator==(const RedirectLoop&) const = default; };
    // A header value of the request (an API key) holds a line break; nothing was sent.
    struct BadHeader { std::string text; bool operator==(const BadHeader&) const = default; };
    // A document refused for what holding it would cost.
    struct DocumentTooLarge { std::string text; bool operator==(const DocumentTooLarge&) const = default; };
    // A prompt that would pass the size we send.
    struct PromptTooLarge { std::string text; bool operator==(const PromptTooLarge&) const = default; };
    // The work ran out of memory (and was stopped; the program goes on).
    struct OutOfMemory { std::string text; bool operator==(const OutOfMemory&) const = default; };
    // A PDF in which neither the engine nor the page tools' reader finds a page.
    struct NoPages { std::string text; bool operator==(const NoPages&) const = default; };
    // A file taken for a recognition model that is none; `text` is its path.
    struct NotAModel { std::string text; bool operator==(const NotAModel&) const = default; };
    using Kind = std::variant<Cancelled, Offline, Failed, Unavailable, Message, Service, MissingKey, TooLarge,
                              DocumentTooLarge, PromptTooLarge, OutOfMemory, Stalled, Damaged, Insecure, RedirectLoop,
                              BadHeader, NoPages, TooSlow, RedirectRefused, NotAModel>;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, JobError>)
    JobError(V&& v) : kind_(std::forward<V>(v)) {}  // NOLINT

    // Network keeps only its own text (a service's failure its status and message), a missing
    // AI key names its provider, Unauthenticated becomes a message shown as is,
    // Cancelled stays cancelled, a PDF without pages is NoPages, a file that is no model is NotAModel;
    // every other error is Failed with its display text.
    static JobError from(CoreError error);

    const Kind& kind() const { return kind_; }
    template <class V> bool is() const { return std::holds_alternative<V>(kind_); }
    template <class V> const V* get_if() const { return std::get_if<V>(&kind_); }
    // The carried text; empty for Cancelled.
    const std::string& text() const;

    bool operator==(const JobError&) const = default;

private:
    Kind kind_;
};

// Every job thread still running, with its cancel token: what the end of the program stops
// and waits for. Created once and never destroyed, so threads may leave it after main.
class LiveJobs {
public:
    static LiveJobs& instance();

    uint64_t add(CancelToken token);
    void remove(uint64_t id);
    // Cancels every live job and waits until none is left or `limit` passes; whether none is.
    bool stop_all(std::chrono::milliseconds limit);
    // How many jobs are still working.
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, CancelToken> live_;
    uint64_t next_ = 0;
};

// How long the end of the program waits for cancelled jobs to return.
inline constexpr std::chrono::milliseconds EXIT_GRACE{2000};

// Ends the process with `code`: cancels every job, gives them `grace` to return, then leaves
// without running static or library destructors, which a thread still inside a library
// (a network request, a decoder) would otherwise run into. Files are saved as they change,
// so nothing is left to write here; the standard streams are flushed.
[[noreturn]] void leave_process(int code, std::chrono::milliseconds grace = EXIT_GRACE);

// A job's outcome: its value or a JobError.
template <class T>
using JobResult = std::expected<T, JobError>;

// The text of a failure thrown out of a job's work: a thrown C string or
// std::string gives itself, a std::exception its what(), anything else "".
std::string panic_message(std::exception_ptr thrown);
// The JobError of such a failure: OutOfMemory for std::bad_alloc, else Unavailable.
JobError panic_error(std::exception_ptr thrown);

// One message on a job's channel: any number of Progress, then exactly one Done.
template <class T>
struct JobEvent {
    struct Done { JobResult<T> result; };
    std::variant<Progress, Done> kind;
};

namespace detail {

// An unbounded multi-producer, single-consumer queue. Sends never block; a send
// after the receiver is gone drops the event on the sending thread.
template <class E>
class Channel {
public:
    void send_or_drop(E event) { send(std::move(event)); }

    // False when the receiver is gone; the event is then released on the sender's thread.
    bool send(E event) {
        std::unique_lock lock(mutex_);
        if (!receiver_alive_) {
            lock.unlock();
            return false;
        }
        queue_.push_back(std::move(event));
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Waits for the next event; none once the queue is empty and every sender is gone.
    std::optional<E> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
        if (queue_.empty()) return std::nullopt;
        std::optional<E> out(std::move(queue_.front()));
        queue_.pop_front();
        return out;
    }

    enum class Status { Got, Empty, Closed };
    Status try_receive(std::optional<E>& out) {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            out.emplace(std::move(queue_.front()));
            queue_.pop_front();
            return Status::Got;
        }
        return senders_ == 0 ? Status::Closed : Status::Empty;
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }
    void drop_sender() {
        {
            std::lock_guard lock(mutex_);
            --senders_;
        }
        ready_.notify_all();
    }
    void drop_receiver() {
        std::deque<E> left;
        {
            std::lock_guard lock(mutex_);
            receiver_alive_ = false;
            left.swap(queue_);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<E> queue_;
    size_t senders_ = 0;
    bool receiver_alive_ = true;
};

template <class E>
class Sender {
public:
    explicit Sender(std::shared_ptr<Channel<E>> channel) : channel_(std::move(channel)) { channel_->add_sender(); }
    Sender(const Sender& other) : channel_(other.channel_) { channel_->add_sender(); }
    Sender& operator=(const Sender&) = delete;
    ~Sender() { channel_->drop_sender(); }

    void send(E event) const { channel_->send_or_drop(std::move(event)); }
    // False when the receiver is gone.
    bool try_send(E event) const { return channel_->send(std::move(event)); }

private:
    std::shared_ptr<Channel<E>> channel_;
};

template <class E>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Channel<E>> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ~Receiver() { release(); }

    typename Channel<E>::Status try_receive(std::optional<E>& out) {
        if (!channel_) return Channel<E>::Status::Closed;
        return channel_->try_receive(out);
    }
    // Blocks; none once the channel is closed and empty.
    std::optional<E> receive() {
        if (!channel_) return std::nullopt;
        return channel_->receive();
    }

private:
    void release() {
        if (channel_) channel_->drop_receiver();
        channel_.reset();
    }
    std::shared_ptr<Channel<E>> channel_;
};

}  // namespace detail

// The receiving end of one job, owned and polled by its owner on the UI thread.
// Dropping it does not stop the job; the job's later events are discarded.
template <class T>
class JobHandle {
public:
    using Event = JobEvent<T>;

    detail::Receiver<Event> receiver;
    std::optional<Progress> progress;        // the newest progress received
    std::optional<JobResult<T>> result;      // set once when the end is learnt; the owner takes it
    CancelToken cancel_token;                // shared with the job's context
    bool done = false;

    JobHandle(detail::Receiver<Event> rx, CancelToken token)
        : receiver(std::move(rx)), cancel_token(std::move(token)) {}
    JobHandle(JobHandle&&) noexcept = default;
    JobHandle& operator=(JobHandle&&) noexcept = default;

    // Drains the channel without blocking: keeps the newest progress, stops at Done.
    // A channel closed without Done finishes the handle as Unavailable with no text.
    void poll() {
        if (done) return;
        for (;;) {
            std::optional<Event> event;
            switch (receiver.try_receive(event)) {
                case detail::Channel<Event>::Status::Got:
                    if (auto* p = std::get_if<Progress>(&event->kind)) {
                        progress = std::move(*p);
                        continue;
                    }
                    result.emplace(std::move(std::get<typename Event::Done>(event->kind).result));
                    done = true;
                    return;
                case detail::Channel<Event>::Status::Empty:
                    return;
                case detail::Channel<Event>::Status::Closed:
                    result.emplace(std::unexpected(JobError(JobError::Unavailable{})));
                    done = true;
                    return;
            }
        }
    }

    // Asks the work to stop; a value it still returns becomes Cancelled.
    void cancel() const { cancel_token.cancel(); }
};

// Polls a held job; once it has finished, drops the handle and gives its result.
template <class T>
std::optional<JobResult<T>> take_finished(std::optional<JobHandle<T>>& held) {
    if (!held) return std::nullopt;
    held->poll();
    if (!held->done) return std::nullopt;
    std::optional<JobResult<T>> out = std::move(held->result);
    held.reset();
    return out;
}

// Starts background work. Copies share one redraw callable.
class JobRunner {
public:
    using Redraw = std::shared_ptr<const std::function<void()>>;

    // `redraw` asks the window for a new frame; it is called from job threads.
    explicit JobRunner(std::function<void()> redraw)
        : redraw_(std::make_shared<const std::function<void()>>(std::move(redraw))) {}

    // Plain work: `work(const JobContext&)` returns a Result<T>, run once on a new thread.
    template <class T, class Work>
    JobHandle<T> spawn(Work work) const;

    // Work that waits on the network: it gets its own copy of the context and is
    // driven to its end on its own job thread, like plain work.
    template <class T, class Work>
    JobHandle<T> spawn_async(Work work) const {
        return spawn<T>([work = std::move(work)](const JobContext& ctx) mutable { return work(JobContext(ctx)); });
    }

    // A context with a fresh cancel token whose progress goes to `sender`, each
    // report followed by a redraw request.
    template <class T>
    JobContext context(const detail::Sender<JobEvent<T>>& sender) const {
        Redraw redraw = redraw_;
        return JobContext::make([sender, redraw](Progress p) {
            sender.send(JobEvent<T>{std::move(p)});
            request_redraw(redraw);
        });
    }

    const Redraw& redraw() const { return redraw_; }

private:
    static void request_redraw(const Redraw& redraw) noexcept {
        try {
            if (redraw && *redraw) (*redraw)();
        } catch (...) {
            // A failing redraw request must not end the job: the owner still polls.
        }
    }

    template <class T>
    static JobResult<T> outcome(kavrin_core::Result<T>&& returned, const CancelToken& cancel);

    Redraw redraw_;
};

template <class T>
JobResult<T> JobRunner::outcome(kavrin_core::Result<T>&& returned, const CancelToken& cancel) {
    if (!returned) return std::unexpected(JobError::from(std::move(returned).error()));
    // A value returned after a stop request is dropped with `returned`, on the job thread.
    if (cancel.is_cancelled()) return std::unexpected(JobError(JobError::Cancelled{}));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return JobResult<T>(std::move(*returned));
    }
}

template <class T, class Work>
JobHandle<T> JobRunner::spawn(Work work) const {
    using Event = JobEvent<T>;
    static_assert(std::is_invocable_r_v<kavrin_core::Result<T>, Work&, const JobContext&>,
                  "a job's work takes const JobContext& and returns Result<T>");

    auto channel = std::make_shared<detail::Channel<Event>>();
    detail::Receiver<Event> receiver(channel);
    JobContext ctx = context<T>(detail::Sender<Event>(channel));
    JobHandle<T> handle(std::move(receiver), ctx.cancel);

    const uint64_t live_id = LiveJobs::instance().add(ctx.cancel);
    auto worker = [work = std::move(work), ctx = std::move(ctx), sender = detail::Sender<Event>(channel),
                   redraw = redraw_, live_id]() mutable {
        struct Leaves {
            uint64_t id;
            ~Leaves() { LiveJobs::instance().remove(id); }
        } leaves{live_id};
        bool work_returned = false;
        try {
            try {
                kavrin_core::Result<T> returned = work(ctx);
                work_returned = true;
                sender.send(Event{typename Event::Done{outcome<T>(std::move(returned), ctx.cancel)}});
            } catch (...) {
                // Failing after the work returned: end without Done; the handle sees the
                // closed channel once this thread's senders are gone.
                if (work_returned) return;
                sender.send(Event{typename Event::Done{std::unexpected(panic_error(std::current_exception()))}});
            }
        } catch (...) {
            return;
        }
        request_redraw(redraw);
    };

    try {
        std::thread(std::move(worker)).detach();
    } catch (const std::system_error& e) {
        // No thread could be made: the handle still ends, with the system's reason.
        LiveJobs::instance().remove(live_id);
        detail::Sender<Event>(channel).send(
            Event{typename Event::Done{std::unexpected(JobError(JobError::Unavailable{e.what()}))}});
        request_redraw(redraw_);
    }
    return handle;
}

}  // namespace kavrin_desktop::jobs
