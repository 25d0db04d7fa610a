/*
 * Runs background jobs through JobRunner and checks what reaches the caller's handle: progress,
 * one final result, cancellation and failures turned into JobError. Work runs on a job thread and
 * sends events, each followed by a redraw request; the handle changes when the test thread calls
 * poll(). Most tests hold the work at a promise gate, so that cancelling or dropping the handle is
 * sure to happen before the work returns. The last test forks child processes that quit while a
 * request is in flight, and checks that static destructors do not run under the job.
 */
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "core/http.h"
#include "tests/fakes/raw_peer.h"
#include "tests/support/wait.h"

namespace {

using namespace kavrin_desktop::jobs;
using kavrin_core::CoreError;
using kavrin_core::Result;
using namespace std::chrono_literals;

// Counts redraw requests. The counter sits behind a shared_ptr that the runner's callback copies,
// so a job may still ask for a redraw after this object is gone, as happens with the temporary in
// `Redraws().runner()`.
struct Redraws {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    JobRunner runner() const {
        return JobRunner([c = count] { c->fetch_add(1); });
    }
    // Waits until `n` redraws were asked for; every event is followed by one.
    bool wait_for(int n) const {
        // Gives up after ten seconds instead of hanging the run. It succeeds once the count
        // reaches `n` or more, so tests that need an exact number compare the counter again
        // afterwards.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (count->load() < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

// Drives the handle as a screen would, by polling until the final event arrives or ten seconds
// pass. The ASSERT leaves just this helper, so a caller carries on after a timeout with the
// failure recorded.
template <class T>
void poll_until_done(JobHandle<T>& h) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!h.done && std::chrono::steady_clock::now() < until) {
        h.poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(h.done) << "job did not finish";
}

// Records which thread released a value.
struct Tracked {
    // Shared so that the promise moves along with the value. A test takes the future before
    // handing the value to a job.
    std::shared_ptr<std::promise<std::thread::id>> released = std::make_shared<std::promise<std::thread::id>>();
    bool live = true;
    Tracked() = default;
    // The source gives up the promise and is marked dead, so the chain of moves through the job
    // and its channel ends in one set_value. A second set_value would throw inside a destructor
    // and end the program.
    Tracked(Tracked&& o) noexcept : released(std::move(o.released)) { o.live = false; }
    ~Tracked() {
        if (live && released) released->set_value(std::this_thread::get_id());
    }
};

TEST(JobRunner, ProgressEventsThenOneResult) {
    Redraws redraws;
    auto h = redraws.runner().spawn<int>([](const JobContext& ctx) -> Result<int> {
        ctx.report(1, 3, "a");
        ctx.report(2, 3, "b");
        ctx.report_download(3, 3, "model");
        return 42;
    });
    // A redraw comes after its event, so four redraws mean that all four events are already queued
    // and the single poll below can take them together.
    ASSERT_TRUE(redraws.wait_for(4));  // three progress events and Done
    h.poll();
    ASSERT_TRUE(h.done);
    ASSERT_TRUE(h.progress.has_value());
    // The handle keeps just the latest progress: the reports "a" and "b" were replaced by the
    // download report, whose last field is true.
    EXPECT_EQ(*h.progress, (Progress{"model", 3, 3, true}));
    ASSERT_TRUE(h.result.has_value());
    ASSERT_TRUE(h.result->has_value());
    EXPECT_EQ(**h.result, 42);

    auto taken = std::move(h.result);
    // Moving out of an optional leaves it engaged, so it must be reset for the later check to mean
    // anything. Another poll must then neither bring the result back nor clear `done`.
    h.result.reset();
    h.poll();
    EXPECT_TRUE(h.done);
    EXPECT_FALSE(h.result.has_value());
    // Leaves time for a stray extra redraw to show up before the exact count is compared.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(redraws.count->load(), 4);
}

TEST(JobRunner, NothingSentYetLeavesHandleRunning) {
    Redraws redraws;
    std::promise<void> gate;
    // A shared future can be copied, which lets the work closure hold it by value and, in other
    // tests, lets two jobs wait at the same gate.
    auto opened = gate.get_future().share();
    auto h = redraws.runner().spawn<int>([opened](const JobContext&) -> Result<int> {
        opened.wait();
        return 1;
    });
    // poll() must return at once when nothing has been sent. If it blocked, the gate below would
    // never open and the test would hang.
    h.poll();
    EXPECT_FALSE(h.done);
    EXPECT_FALSE(h.progress.has_value());
    EXPECT_FALSE(h.result.has_value());
    gate.set_value();
    poll_until_done(h);
    // The result can be seen slightly before its redraw is requested, so the count is waited for
    // rather than read straight away.
    ASSERT_TRUE(redraws.wait_for(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(redraws.count->load(), 1);  // no progress: only Done and its redraw
}

// Work that ignores the cancel flag still ends as Cancelled, and its value must be released away
// from the test thread, which stands for the interface. Releasing a large value there could stall
// drawing.
TEST(JobRunner, ValueReturnedAfterCancelIsDroppedOnTheJobThread) {
    Redraws redraws;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    Tracked value;
    auto released = value.released->get_future();
    // Tracked can be moved but not copied, so it travels behind a shared_ptr to keep the closure
    // itself copyable.
    auto h = redraws.runner().spawn<Tracked>(
        [opened, v = std::make_shared<Tracked>(std::move(value))](const JobContext&) mutable -> Result<Tracked> {
            opened.wait();
            return std::move(*v);  // the work never looks at the flag
        });
    // Cancelling before the gate opens fixes the order: the work cannot return its value until the
    // flag is set.
    h.cancel();
    gate.set_value();
    poll_until_done(h);
    ASSERT_TRUE(h.result && !h.result->has_value());
    EXPECT_TRUE(h.result->error().is<JobError::Cancelled>());
    ASSERT_EQ(released.wait_for(5s), std::future_status::ready);
    // The future carries the id of the thread that ran the live object's destructor, which must
    // not be this one.
    EXPECT_NE(released.get(), std::this_thread::get_id());
}

// Cancelling replaces a successful value, not an error. A network failure reported after the
// cancel still reads Offline, and just an error that is itself a cancellation becomes Cancelled.
TEST(JobRunner, ErrorsAfterCancelKeepTheirOwnMapping) {
    struct Case { const char* name; CoreError returned; JobError want; };
    for (const Case& c : std::initializer_list<Case>{
             {"not a model", CoreError::not_a_model("/m/uzb.traineddata", "/m/uzb.traineddata is not a valid traineddata file"),
              JobError::NotAModel{"/m/uzb.traineddata"}},
             {"cancelled", CoreError::cancelled(), JobError::Cancelled{}},
             {"network", CoreError::network("no route"), JobError::Offline{"no route"}},
         }) {
        SCOPED_TRACE(c.name);
        Redraws redraws;
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        auto h = redraws.runner().spawn<int>([opened, e = c.returned](const JobContext& ctx) -> Result<int> {
            opened.wait();
            // The flag is set before the gate opens, so the job takes this branch. Were the flag
            // not shared with the handle, it would return 1 and the test would fail.
            if (ctx.cancel.is_cancelled()) return kavrin_core::fail(e);
            return 1;
        });
        h.cancel();
        gate.set_value();
        poll_until_done(h);
        ASSERT_TRUE(h.result && !h.result->has_value());
        EXPECT_EQ(h.result->error(), c.want);
    }
}

TEST(JobRunner, CancelAfterSuccessKeepsTheResult) {
    Redraws redraws;
    auto h = redraws.runner().spawn<std::string>([](const JobContext&) -> Result<std::string> { return "done"; });
    poll_until_done(h);
    // The result has already been received, so this late cancel sets the token and changes nothing
    // else. The outcome is settled when the work ends, not when it is read.
    h.cancel();
    h.poll();
    ASSERT_TRUE(h.result && h.result->has_value());
    EXPECT_EQ(**h.result, "done");
    EXPECT_TRUE(h.cancel_token.is_cancelled());
}

// An exception must not escape the job thread, where it would end the program. Its text is carried
// over for C strings, std::string and std::exception; a thrown int has no text, so the message is
// empty.
TEST(JobRunner, ThrownFailureBecomesUnavailableWithItsText) {
    struct Case { const char* name; std::function<void()> thrower; std::string want; };
    for (const Case& c : std::initializer_list<Case>{
             {"c string", [] { throw "index out of range"; }, "index out of range"},
             {"owned string", [] { throw std::string("owned"); }, "owned"},
             {"std exception", [] { throw std::runtime_error("boom"); }, "boom"},
             {"other object", [] { throw 7; }, ""},
         }) {
        SCOPED_TRACE(c.name);
        Redraws redraws;
        auto h = redraws.runner().spawn<int>([t = c.thrower](const JobContext&) -> Result<int> {
            t();
            return 0;
        });
        poll_until_done(h);
        ASSERT_TRUE(h.result && !h.result->has_value());
        EXPECT_EQ(h.result->error(), JobError(JobError::Unavailable{c.want}));
    }
    // Running out of memory is said as such, not as a missing feature.
    Redraws redraws;
    auto starved = redraws.runner().spawn<int>([](const JobContext&) -> Result<int> { throw std::bad_alloc(); });
    poll_until_done(starved);
    ASSERT_TRUE(starved.result && !starved.result->has_value());
    EXPECT_TRUE(starved.result->error().is<JobError::OutOfMemory>());

    // Later jobs are untouched by the failures.
    auto h = Redraws().runner().spawn<int>([](const JobContext&) -> Result<int> { return 5; });
    poll_until_done(h);
    // Reads the value without checking for an error first, relying on this job having succeeded.
    EXPECT_EQ(**h.result, 5);
}

// Dropping the handle is not a cancel. The work goes on with nobody receiving its events, and
// neither the report nor the unclaimed value may block or crash the job.
TEST(JobRunner, DroppedHandleLetsTheJobRunToItsEnd) {
    Redraws redraws;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    Tracked value;
    auto released = value.released->get_future();
    {
        // The handle lives just for this block, so it is gone before the gate opens and both
        // events are sent without a receiver.
        auto h = redraws.runner().spawn<Tracked>(
            [opened, v = std::make_shared<Tracked>(std::move(value))](const JobContext& ctx) mutable -> Result<Tracked> {
                opened.wait();
                ctx.report(1, 2, "half");
                return std::move(*v);
            });
    }
    gate.set_value();
    ASSERT_TRUE(redraws.wait_for(2));  // progress and Done are still followed by redraws
    ASSERT_EQ(released.wait_for(5s), std::future_status::ready);
    EXPECT_NE(released.get(), std::this_thread::get_id());
}

// A result whose move fails once the job is done: the worker cannot send Done.
struct Unsendable {
    // Declaring the move constructor removes the implicit default one, which in-place construction
    // needs.
    Unsendable() = default;
    Unsendable(Unsendable&&) { throw std::runtime_error("cannot move"); }
};

TEST(JobRunner, ChannelClosedWithoutResultIsUnavailable) {
    Redraws redraws;
    auto h = redraws.runner().spawn<std::shared_ptr<Unsendable>>(
        [](const JobContext&) -> Result<std::shared_ptr<Unsendable>> { return std::make_shared<Unsendable>(); });
    // Moving the shared_ptr does not move the object behind it, so the throwing constructor is not
    // reached and the job succeeds.
    poll_until_done(h);  // sanity: a movable wrapper goes through
    ASSERT_TRUE(h.result && h.result->has_value());

    auto broken = redraws.runner().spawn<Unsendable>([](const JobContext&) -> Result<Unsendable> {
        // The value is built directly inside the returned Result, so returning it needs no move.
        // The exception comes later, when the runner moves the finished result.
        return Result<Unsendable>(std::in_place);
    });
    poll_until_done(broken);
    ASSERT_TRUE(broken.result && !broken.result->has_value());
    // The handle finds the channel closed without a Done event. The text "cannot move" is lost on
    // the way, unlike that of an exception thrown by the work itself, so the message is empty.
    EXPECT_EQ(broken.result->error(), JobError(JobError::Unavailable{""}));
}

TEST(JobRunner, JobsAreIndependent) {
    Redraws redraws;
    JobRunner runner = redraws.runner();
    // Both copies must be able to start jobs, and a handle's cancel flag belongs to its job, not
    // to the runner.
    JobRunner copy = runner;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    auto work = [opened](const JobContext& ctx) -> Result<int> {
        opened.wait();
        // Returns early with the cancellation error if this job's flag is set, and otherwise falls
        // through to the value.
        KV_CHECK(ctx.cancel.check());
        return 1;
    };
    auto a = runner.spawn<int>(work);
    // spawn_async passes the context by value, so a small wrapper adapts the same work to it.
    auto b = copy.spawn_async<int>([work](JobContext ctx) { return work(ctx); });
    // Both jobs are waiting at the same gate here, so `a` sees its flag set and `b` sees its own
    // still clear.
    a.cancel();
    gate.set_value();
    poll_until_done(a);
    poll_until_done(b);
    EXPECT_EQ(a.result->error(), JobError(JobError::Cancelled{}));
    EXPECT_EQ(**b.result, 1);
}

TEST(JobRunner, AsyncWorkGetsAContextSharingTheHandlesFlag) {
    Redraws redraws;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    auto h = redraws.runner().spawn_async<bool>([opened](JobContext ctx) -> Result<bool> {
        ctx.report(1, 1, "");
        opened.wait();
        return ctx.cancel.is_cancelled();
    });
    // The redraw for the first report proves that the work has started, so the cancel reaches a
    // running job and not one still waiting to begin.
    ASSERT_TRUE(redraws.wait_for(1));
    h.cancel();
    gate.set_value();
    poll_until_done(h);
    ASSERT_TRUE(h.progress.has_value());
    // The work returns true as an ordinary value, but a value returned after a cancel is dropped,
    // so the handle holds Cancelled instead.
    EXPECT_EQ(h.result->error(), JobError(JobError::Cancelled{}));
}

TEST(JobRunner, VoidJobs) {
    auto h = Redraws().runner().spawn<void>([](const JobContext&) -> Result<void> { return {}; });
    poll_until_done(h);
    EXPECT_TRUE(h.result && h.result->has_value());
}

// The table fixes which errors get a kind of their own and which text they carry. Offline and the
// other network kinds take the bare message, while Failed takes the full display text with its
// prefix, such as "pdf error: broken xref". A damaged answer shows the body "<html>" rather than
// the message around it. An AI error that names a provider becomes MissingKey, and one without a
// name stays Failed.
TEST(JobError, FromCoreError) {
    namespace e = kavrin_core::error;
    struct Case { const char* name; CoreError in; JobError want; };
    for (const Case& c : std::initializer_list<Case>{
             {"io", CoreError::io("/tmp/x", "denied"), JobError::Failed{"io error at /tmp/x: denied"}},
             {"pdf", CoreError::pdf("broken xref"), JobError::Failed{"pdf error: broken xref"}},
             {"ocr", CoreError::ocr("no text"), JobError::Failed{"ocr error: no text"}},
             {"model", CoreError::model_not_installed("uzb"), JobError::Failed{"model uzb is not installed"}},
             {"conversion", CoreError::conversion("bad"), JobError::Failed{"conversion error: bad"}},
             {"tool", CoreError::tool_unavailable("soffice", "not found"),
              JobError::Failed{"external tool soffice is not available: not found"}},
             {"network", CoreError::network("timed out"), JobError::Offline{"timed out"}},
             {"stalled", CoreError::network_fault(e::NetFault::Stalled, "too slow"), JobError::Stalled{"too slow"}},
             {"too slow", CoreError::network_fault(e::NetFault::TooSlow, "below the floor"), JobError::TooSlow{"below the floor"}},
             {"redirect refused", CoreError::network_fault(e::NetFault::RedirectRefused, "redirect to another server refused"),
              JobError::RedirectRefused{"redirect to another server refused"}},
             {"damaged", e::Network{"unexpected response: <html>", 0, "<html>", false, e::NetFault::Damaged},
              JobError::Damaged{"<html>"}},
             {"insecure", CoreError::network_fault(e::NetFault::Insecure, "SSL peer"), JobError::Insecure{"SSL peer"}},
             {"redirect loop", CoreError::network_fault(e::NetFault::RedirectLoop, "too many"),
              JobError::RedirectLoop{"too many"}},
             {"bad header", CoreError::network_fault(e::NetFault::BadHeader, "invalid HTTP header value for x-api-key"),
              JobError::BadHeader{"invalid HTTP header value for x-api-key"}},
             {"service status", CoreError::service("HTTP status server error (503)", 503), JobError::Service{503, ""}},
             {"service words", CoreError::service("translation failed (HTTP 429): quota", 429, "quota"),
              JobError::Service{429, "quota"}},
             {"answer too large", CoreError::answer_too_large("answer larger than 16 MiB"),
              JobError::TooLarge{"answer larger than 16 MiB"}},
             {"document too large", CoreError::document_too_large("document too large: more than 3 runs"),
              JobError::DocumentTooLarge{"conversion error: document too large: more than 3 runs"}},
             {"ai", CoreError::ai_provider("quota"), JobError::Failed{"ai provider error: quota"}},
             {"ai key", e::AiProvider{"API key for anthropic is not set", "anthropic"}, JobError::MissingKey{"anthropic"}},
             {"unauthenticated", CoreError::unauthenticated("Please sign in again"),
              JobError::Message{"Please sign in again"}},
             {"other", CoreError::other("plain words"), JobError::Failed{"plain words"}},
             {"config", CoreError::config("bad key"), JobError::Failed{"configuration error: bad key"}},
             {"prompt too large", CoreError::prompt_too_large("template t: the prompt is larger than 16 MiB"),
              JobError::PromptTooLarge{"configuration error: template t: the prompt is larger than 16 MiB"}},
             {"cancelled", CoreError::cancelled(), JobError::Cancelled{}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JobError::from(c.in), c.want);
    }
}

// Torn down by the static destructors at exit, as a library's state would be.
struct LibraryState {
    // Atomic because the destructor writes it on the exiting thread while a job thread may be
    // reading it.
    std::atomic<bool> alive{true};
    // Set just in the forked child, so the test program's own exit is not delayed by the sleep.
    bool in_child = false;
    ~LibraryState() {
        // Cleared before the sleep, so a job returning at any moment of the teardown sees the
        // state as gone.
        alive = false;
        // Teardown takes a while, long enough for a stalled request to come back meanwhile.
        if (in_child) std::this_thread::sleep_for(1s);
    }
};
// Has static storage, so its destructor runs during a normal exit(). That is the step the child
// must not reach while its job is still active.
LibraryState library_state;

// In a child: a job inside a request that the peer ends a moment later, then the program's
// way out. The job uses the library's state once its request returns.
[[noreturn]] void quit_during_request(int port) {
    library_state.in_child = true;
    // Captured by reference in the job. This holds because the function does not return, so its
    // locals are not destroyed while the job still uses them.
    std::atomic<bool> in_flight{false};
    JobRunner runner([] {});
    auto handle = runner.spawn<int>([&in_flight, port](const JobContext&) -> Result<int> {
        auto client = kavrin_core::http::client(std::nullopt);
        kavrin_core::http::Request request =
            kavrin_core::http::Request::get("http://127.0.0.1:" + std::to_string(port) + "/");
        // The first piece of the body shows that the request is under way. Returning true lets the
        // transfer continue, so the client goes on waiting for the rest.
        request.on_data = [&](std::string_view, uint64_t) {
            in_flight = true;
            return true;
        };
        (void)client->send(request);  // a request that does not look at the cancel token
        // Abort ends the child by a signal, which the parent can tell apart from an exit code.
        if (!library_state.alive) std::abort();
        return 0;
    });
    // Exit code 3 means that the request did not get going within five seconds, so a setup problem
    // is not mistaken for a teardown one. _exit skips the static destructors here as well.
    if (!kavrin_test::wait_until(5s, [&] { return in_flight.load(); })) _exit(3);
    leave_process(0);
}

// The timing makes a wrong exit visible. The peer ends the connection about 300 ms after its data,
// while teardown in the child lasts one second. Had the static destructors run, the job would wake
// up during them, find `alive` false and abort.
TEST(LeaveProcess, QuittingDuringAStalledRequestNeverRunsTeardownUnderIt) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#endif
    // Headers and a little of the body, then nothing for a while, then the connection ends.
    kavrin_test::RawPeer peer([](kavrin_test::RawConnection& c) {
        c.read_request();
        // Promises 100000 bytes but sends 100, so the client cannot treat the answer as complete
        // and stays inside the request during the pause.
        if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 'x'))) c.pause(300ms);
    });
    // Repeated because the outcome depends on how the threads happen to interleave.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never returns from this call, so it does not go on to run the rest of the test
        // program.
        if (child == 0) quit_during_request(peer.port());
        int status = 0;
        const auto started = std::chrono::steady_clock::now();
        // WNOHANG keeps waitpid from blocking, so the time limit applies. The call that reaps the
        // child also fills in `status`.
        const bool ended = kavrin_test::wait_until(10s, [&] { return waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            // A child that hangs is killed and then reaped, so it leaves no process behind before
            // the assertion below ends the test.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // WEXITSTATUS has a meaning just after a normal exit, so this is checked first. An abort
        // in the job shows up here as a signal.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
