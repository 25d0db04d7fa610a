/*
 * Tests the listener that receives the browser's login callback on a loopback port. A test binds
 * it, notes the port, moves it into a wait on another thread, and then plays the browser or a
 * misbehaving client over real sockets. The wait ends with a pending callback, an error, a
 * time-out or a cancel, and the port is expected to be closed afterwards. A pending callback keeps
 * the browser's connection open until finish sends the page. The last tests check the parsing,
 * decoding and page building on their own.
 */
#include "core/account/loopback.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <initializer_list>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace {

using namespace kavrin_core::account;
using namespace std::chrono_literals;
namespace si = kavrin_core::single_instance;

// Sent by the wait itself when a callback is bad; the tests compare against its rendered form.
const CallbackPage kFailure{"Failed", "Try again"};

// Runs the wait on its own thread.
std::future<kavrin_core::Result<PendingCallback>> start(LoopbackLogin login, std::string state,
                                                        std::chrono::milliseconds timeout = 10s,
                                                        kavrin_core::job::CancelToken cancel = {}) {
    // The lambda is mutable because wait consumes the login, which has to be moved out of the
    // capture. The future's destructor blocks until the wait returns, so a test that stops early
    // still lasts until a callback, cancel or time-out.
    return std::async(std::launch::async, [login = std::move(login), state, timeout, cancel]() mutable {
        return std::move(login).wait(state, kFailure, timeout, cancel);
    });
}

si::Fd connect_to(uint16_t port) { return si::connect_loopback(port, 2s).value(); }

// Sends `request` in the given pieces, optionally ends the sending side, and reads the answer.
std::string exchange(uint16_t port, std::initializer_list<std::string_view> pieces, bool shut = false) {
    si::Fd s = connect_to(port);
    for (std::string_view p : pieces) {
        EXPECT_TRUE(si::write_all(s, p));
        // The pause makes it likely that the pieces reach the listener in separate reads.
        std::this_thread::sleep_for(20ms);
    }
    if (shut) ::shutdown(s.get(), SHUT_WR);
    (void)si::set_timeouts(s, 5s);
    // Reads until the listener closes, up to 1 MiB. An empty string therefore means closed without
    // an answer, and a failed read has its own text so the two cannot be mixed up.
    return si::read_up_to(s, 1 << 20).value_or("<read failed>");
}

bool refused(uint16_t port) { return !si::connect_loopback(port, 500ms); }

TEST(LoopbackLogin, AnswersOtherPathsAndIgnoresOtherMethodsUntilTheCallback) {
    auto login = LoopbackLogin::bind().value();
    // The port must be read before the login is moved into the waiting thread.
    const uint16_t port = login.port();
    auto waiting = start(std::move(login), "st");

    EXPECT_EQ(exchange(port, {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"}),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    // Code and state are valid here, so only the method is wrong: the connection is closed without
    // a reply and the wait goes on.
    EXPECT_EQ(exchange(port, {"POST /callback?code=c&state=st HTTP/1.1\r\n\r\n"}), "");
    EXPECT_EQ(exchange(port, {"GET\r\n\r\n"}), "");

    // The callback arrives in pieces; the browser's request stays open until finish.
    si::Fd browser = connect_to(port);
    // The cut falls inside the key "state", so the listener must join the reads before it parses.
    ASSERT_TRUE(si::write_all(browser, "GET /callback?code=a%2Bb+c&sta"));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(si::write_all(browser, "te=st HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto pending = waiting.get();
    ASSERT_TRUE(pending) << pending.error().display();
    EXPECT_EQ(pending->code, "a+b c");
    // The port is already closed when the result arrives, although the accepted browser connection
    // is still open.
    EXPECT_TRUE(refused(port));
    // finish consumes the pending callback and writes the page, so the sign-in can be completed
    // before the user is told about it.
    std::move(*pending).finish(CallbackPage{"Signed in", "Done"});
    (void)si::set_timeouts(browser, 5s);
    const std::string page = si::read_up_to(browser, 1 << 20).value();
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(page.find("<h1>Signed in</h1><p>Done</p>"), std::string::npos);
}

TEST(LoopbackLogin, OversizedAndSilentRequestsDoNotEndTheWait) {
    auto login = LoopbackLogin::bind().value();
    const uint16_t port = login.port();
    auto waiting = start(std::move(login), "st", 30s);
    // No end of head within 16 KiB: the reading stops and the target is answered as any other
    // (the client may see a reset instead, since most of what it sent was never read).
    (void)exchange(port, {"GET /" + std::string(40000, 'a')});
    // A client that sends nothing is dropped after its read time-out; the next one is served.
    si::Fd silent = connect_to(port);
    // Gives the listener time to accept the silent client before the browser connects.
    std::this_thread::sleep_for(100ms);
    si::Fd browser = connect_to(port);
    ASSERT_TRUE(si::write_all(browser, "GET /callback?code=c&state=st HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(waiting.wait_for(15s), std::future_status::ready);
    const auto pending = waiting.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->code, "c");
    (void)si::set_timeouts(silent, 1s);
    EXPECT_EQ(si::read_up_to(silent, 100).value_or("<failed>"), "");  // closed without a reply
}

TEST(LoopbackLogin, AFloodOfSilentClientsExpiresAndTheCallbackGetsInAfterIt) {
    auto login = LoopbackLogin::bind().value();
    const uint16_t port = login.port();
    auto waiting = start(std::move(login), "st", 30s);
    // More silent clients than the listener reads at once: the ones past its limit are closed
    // at once, the others when their read time runs out.
    std::vector<si::Fd> silent;
    // The vector keeps the sockets open, so an end seen below comes from the listener and not from
    // this side.
    for (int i = 0; i < 24; ++i) silent.push_back(connect_to(port));
    // The first wait covers the read time; by then every other one has ended too.
    for (size_t i = 0; i < silent.size(); ++i) {
        (void)si::set_timeouts(silent[i], i == 0 ? 8s : 2s);
        // An empty read means the listener closed the connection, while a time-out turns into the
        // fallback text and fails the test.
        ASSERT_EQ(si::read_up_to(silent[i], 1).value_or("<timed out>"), "") << "client " << i << " never dropped";
    }
    // Every slot is free again: the browser's callback is read.
    si::Fd browser = connect_to(port);
    ASSERT_TRUE(si::write_all(browser, "GET /callback?code=late&state=st HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "expired clients still fill the listener";
    const auto pending = waiting.get();
    ASSERT_TRUE(pending) << pending.error().display();
    EXPECT_EQ(pending->code, "late");
}

TEST(LoopbackLogin, RequestLineWithoutBlankLineIsEnough) {
    auto login = LoopbackLogin::bind().value();
    const uint16_t port = login.port();
    auto waiting = start(std::move(login), "st");
    si::Fd browser = connect_to(port);
    // The line is complete but the blank line that ends a request head is missing. Closing the
    // sending side tells the listener that no more will come.
    ASSERT_TRUE(si::write_all(browser, "GET /callback?error=access_denied&state=st HTTP/1.1\r\n"));
    ::shutdown(browser.get(), SHUT_WR);
    auto pending = waiting.get();
    ASSERT_TRUE(pending) << pending.error().display();
    // A denied login is a successful wait without a code, not an error, so callers have to check
    // the code before using it.
    EXPECT_EQ(pending->code, std::nullopt);
}

TEST(LoopbackLogin, BadCallbackGetsTheFailurePageAndEndsTheWait) {
    auto login = LoopbackLogin::bind().value();
    const uint16_t port = login.port();
    auto waiting = start(std::move(login), "st");
    const std::string answer = exchange(port, {"GET /callback?code=c&state=other HTTP/1.1\r\n\r\n"});
    // The status is 200 even for a bad callback; the failure shows only in the page and in the
    // wait's result. No finish is needed on this path.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(answer.find(kFailure.html()), std::string::npos);
    const auto r = waiting.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "login state does not match");
    EXPECT_TRUE(refused(port));
}

TEST(LoopbackLogin, TimeOutAndCancelCloseThePort) {
    {
        auto login = LoopbackLogin::bind().value();
        const uint16_t port = login.port();
        // A wait of zero ends without any client. It consumes the login, which is why the port is
        // closed right after.
        const auto r = std::move(login).wait("s", kFailure, 0ms, {});
        EXPECT_EQ(r.error().display(), "login timed out");
        EXPECT_TRUE(refused(port));
    }
    {
        kavrin_core::job::CancelToken cancel;
        cancel.cancel();
        // Time-out and cancel both apply at once here, and the cancel wins.
        const auto r = LoopbackLogin::bind().value().wait("s", kFailure, 0ms, cancel);
        EXPECT_TRUE(r.error().is<kavrin_core::error::Cancelled>());
    }
    {
        auto login = LoopbackLogin::bind().value();
        const uint16_t port = login.port();
        kavrin_core::job::CancelToken cancel;
        auto waiting = start(std::move(login), "s", 60s, cancel);
        // Lets the wait get under way, so the cancel has to interrupt it. The token was passed by
        // copy, which works because copies share their state.
        std::this_thread::sleep_for(120ms);
        cancel.cancel();
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(waiting.get().error().is<kavrin_core::error::Cancelled>());
        EXPECT_TRUE(refused(port));
    }
}

// Sends "GET /callback?..." one byte every 100 ms (bounded by its text) until the listener
// closes the connection; whether it was closed.
struct Dribbler {
    std::atomic<bool> closed{false};
    // Counts the bytes written so far. It is atomic because the test polls it while the thread is
    // still sending.
    std::atomic<int> sent{0};
    std::thread thread;
    explicit Dribbler(uint16_t port) {
        // Started in the constructor body, when the atomics are already initialised. The thread
        // uses this, so the object must stay in place until the join.
        thread = std::thread([this, port] {
            si::Fd s = connect_to(port);
            // The text is 52 bytes and lacks the closing blank line, so sending it takes over five
            // seconds and the head is never complete.
            for (char c : std::string("GET /callback?code=slow&state=st HTTP/1.1\r\nHost: x\r\n")) {
                // A failed write means the listener has closed the connection, which ends the
                // sending early.
                if (!si::write_all(s, std::string_view(&c, 1))) break;
                ++sent;
                std::this_thread::sleep_for(100ms);
            }
            (void)si::set_timeouts(s, 100ms);
            closed = si::read_up_to(s, 1).has_value();  // an end, not a time-out
        });
    }
    // Joining is required, as destroying a joinable thread terminates the program. It may block
    // for as long as the remaining bytes take.
    ~Dribbler() { thread.join(); }
};

TEST(LoopbackLogin, ADribblingClientNeitherBlocksTheCallbackNorTheCancel) {
    {
        auto login = LoopbackLogin::bind().value();
        const uint16_t port = login.port();
        auto waiting = start(std::move(login), "st", 30s);
        Dribbler slow(port);
        // Three bytes sent means that the slow request is under way before the real one starts.
        ASSERT_TRUE(kavrin_test::wait_until(5s, [&] { return slow.sent.load() >= 3; }));
        si::Fd browser = connect_to(port);
        ASSERT_TRUE(si::write_all(browser, "GET /callback?code=real&state=st HTTP/1.1\r\n\r\n"));
        // One second is far less than the slow client needs for its text, so a listener that
        // served clients one after another would fail here.
        ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready) << "the real callback waited for the slow one";
        const auto pending = waiting.get();
        ASSERT_TRUE(pending) << pending.error().display();
        EXPECT_EQ(pending->code, "real");
    }
    {
        auto login = LoopbackLogin::bind().value();
        const uint16_t port = login.port();
        kavrin_core::job::CancelToken cancel;
        auto waiting = start(std::move(login), "st", 60s, cancel);
        Dribbler slow(port);
        ASSERT_TRUE(kavrin_test::wait_until(5s, [&] { return slow.sent.load() >= 3; }));
        // The half-sent request is still open at this point, and the cancel must not wait for it.
        cancel.cancel();
        ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready) << "the cancel waited for the slow client";
        EXPECT_TRUE(waiting.get().error().is<kavrin_core::error::Cancelled>());
        EXPECT_TRUE(refused(port));
    }
}

TEST(ParseCallback, Cases) {
    struct Case { std::string_view target; std::string want; };
    // Folds the three outcomes into one string: an error, a denial (success without a code) or a
    // code.
    auto run = [](std::string_view target) -> std::string {
        auto r = parse_callback(target, "st");
        if (!r) return "error: " + r.error().display();
        return r->has_value() ? "code " + **r : "denied";
    };
    // A denial counts only with the right state, and a missing state is a mismatch. Of repeated
    // keys the last one wins. Another error value is ignored if a code is present and malformed
    // without one. An empty code is the same as none, and the path must match exactly.
    for (const Case& c : std::initializer_list<Case>{
             {"/callback?code=a%2Bb+c&state=st", "code a+b c"},
             {"/callback?error=access_denied&state=st", "denied"},
             {"/callback?error=access_denied&state=no", "error: login state does not match"},
             {"/callback?error=access_denied", "error: login state does not match"},
             {"/callback?state=no&code=c&state=st", "code c"},
             {"/callback?junk&code=c&state=st", "code c"},
             {"/callback?error=other&code=c&state=st", "code c"},
             {"/callback?error=other&state=st", "error: login callback is malformed"},
             {"/callback?code=&state=st", "error: login callback is malformed"},
             {"/callback", "error: login callback is malformed"},
             {"/callbacks?code=c&state=st", "error: login callback is malformed"},
         }) {
        EXPECT_EQ(run(c.target), c.want) << c.target;
    }
}

TEST(PercentDecode, KeepsStrayPercentSigns) {
    struct Case { std::string_view in, want; };
    // A percent sign without two hex digits stays as it is, and decoding goes on behind it: "%+F"
    // keeps the sign and turns the plus into a space. Bytes that are not UTF-8, such as FF, become
    // the replacement character.
    for (const Case& c : std::initializer_list<Case>{
             {"%41%4a", "AJ"}, {"a+b", "a b"}, {"%zz", "%zz"}, {"%+F", "% F"}, {"%4", "%4"}, {"%", "%"},
             {"%FF", "\xEF\xBF\xBD"}, {"%C3%A9", "\xC3\xA9"}}) {
        EXPECT_EQ(percent_decode(c.in), c.want) << c.in;
    }
}

TEST(CallbackPage, EscapesOnceAndBuildsTheExactPage) {
    // An ampersand that already belongs to an entity is escaped again, so the text shows exactly
    // as passed in. Single quotes are left alone.
    EXPECT_EQ(escape_html("<a href=\"x\">&amp;'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;'&lt;/a&gt;");
    const std::string html = CallbackPage{"A<B", "\"&\""}.html();
    // The title appears in the head and in the heading and must be escaped in both. The style
    // rules in between are not compared.
    EXPECT_TRUE(html.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                                 "content=\"width=device-width,initial-scale=1\"><title>A&lt;B</title><style>body{"));
    EXPECT_TRUE(html.ends_with("</style></head><body><main><h1>A&lt;B</h1><p>&quot;&amp;&quot;</p></main></body></html>"));
}

}  // namespace
