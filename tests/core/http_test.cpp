/*
 * Drives the HTTP client against local servers: FakeServer for well-behaved answers, RawPeer where
 * the bytes and silences on the wire must be controlled. The first tests cover single transfers,
 * with their redirects, time limits, callbacks, cancelling and size cap; the send_many tests cover
 * how a batch is started, ordered and stopped. A transfer that fails yields an error, while an
 * HTTP error status is still an answer until error_for_status turns it into one. Routes are
 * registered before start(), and several tests depend on server delays to force an order of
 * events.
 */
#include "core/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/fakes/fake_server.h"
#include "tests/fakes/raw_peer.h"
#include "tests/support/wait.h"

using namespace kavrin_core;
using namespace std::chrono_literals;
using kavrin_test::FakeServer;

namespace {

// /hop/N answers 302 to /hop/N-1; /hop/0 answers 200 "arrived".
void serve_redirect_chain(FakeServer& fake) {
    // The Location is a bare path, so the client has to resolve it against the URL it has just
    // fetched.
    fake.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("arrived", "text/plain");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n - 1));
    });
}

// Sends one byte every 100 ms for up to `ticks` ticks, stopping early when the client leaves.
void serve_slow_body(FakeServer& fake, int ticks) {
    // The body is chunked, so no length is announced and the client cannot tell how much is still
    // to come. A failed write returns false, which ends the provider once the client has gone.
    fake.server().Get("/slow", [ticks](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [ticks, sent = 0](size_t, httplib::DataSink& sink) mutable {
            if (sent == ticks) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            ++sent;
            return sink.write("x", 1);
        });
    });
}

// Unwraps a client for tests that need one to go on; EXPECT is used because a fatal ASSERT only
// works in functions returning void.
http::Client must(Result<http::Client> c) {
    EXPECT_TRUE(c.has_value());
    return *c;
}

}  // namespace

TEST(HttpClient, FollowsTenRedirectsWithOurUserAgentAndFailsOnTheEleventh) {
    FakeServer fake;
    serve_redirect_chain(fake);
    fake.start();
    auto client = must(http::client(10s));

    // /hop/10 takes ten redirects and so eleven requests, the last for /hop/0. /hop/11 needs an
    // eleventh redirect and must fail.
    auto ok = client.get(fake.url("/hop/10"));
    ASSERT_TRUE(ok.has_value()) << ok.error().display();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "arrived");
    EXPECT_EQ(ok->url, fake.url("/hop/0"));
    // Copied before the second chain is fetched, so the count belongs to the first one alone.
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 11u);
    for (const auto& r : seen) EXPECT_EQ(r.header("User-Agent"), "Kavrin-Desktop/0.1.9") << r.path;
    // The header is absent, which reads as an empty string: the client does not ask for a
    // compressed body.
    for (const auto& r : seen) EXPECT_EQ(r.header("Accept-Encoding"), "") << r.path;

    auto too_far = client.get(fake.url("/hop/11"));
    ASSERT_FALSE(too_far.has_value());
    EXPECT_TRUE(too_far.error().is<error::Network>());
    // The word separates this failure from other network errors, such as a refused connection.
    EXPECT_NE(too_far.error().display().find("redirect"), std::string::npos) << too_far.error().display();
}

TEST(HttpClient, ProbeClientReturnsTheRedirectAnswerUnfollowed) {
    FakeServer fake;
    serve_redirect_chain(fake);
    fake.start();
    // For a probe the 302 is itself the result: it counts as success, its Location can be read
    // under a name in any case, and /hop/0 is never requested.
    auto probe = must(http::probe_client(10s));
    auto res = probe.get(fake.url("/hop/1"));
    ASSERT_TRUE(res.has_value()) << res.error().display();
    EXPECT_EQ(res->status, 302);
    EXPECT_EQ(res->header("location"), "/hop/0");
    EXPECT_EQ(fake.request_count(), 1u);
}

TEST(HttpClient, RedirectsLeaveOnlyForHttpAndHttps) {
    FakeServer fake;
    for (std::string target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        fake.server().Get("/to/" + target.substr(0, target.find(':')), [target](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", target);
            res.set_content("moved", "text/plain");
        });
    }
    fake.start();
    auto client = must(http::client(5s));
    for (std::string_view scheme : {"file", "ftp", "gopher"}) {
        SCOPED_TRACE(scheme);
        auto res = client.get(fake.url("/to/" + std::string(scheme)));
        ASSERT_FALSE(res.has_value());
        EXPECT_TRUE(res.error().is<error::Network>());
    }
}

TEST(HttpClient, TimeLimitCoversTheWholeBody) {
    FakeServer fake;
    serve_slow_body(fake, 30);  // three seconds
    fake.server().Get("/short", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    fake.start();

    // Bytes keep coming every 100 ms, so a limit on silence would not trip; only a limit on the
    // whole transfer can end it at 400 ms. Finishing below 2.5 s shows that the client did not sit
    // through the three-second body.
    auto started = std::chrono::steady_clock::now();
    auto cut = must(http::client(400ms)).get(fake.url("/slow"));
    ASSERT_FALSE(cut.has_value());
    EXPECT_TRUE(cut.error().is<error::Network>());
    EXPECT_NE(cut.error().display().find("Timeout"), std::string::npos) << cut.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);

    // A zero limit is a limit, not "no limit".
    auto zero = must(http::client(0ms)).get(fake.url("/short"));
    EXPECT_FALSE(zero.has_value());
}

TEST(HttpClient, WithoutTimeLimitASlowBodyCompletes) {
    FakeServer fake;
    serve_slow_body(fake, 8);
    fake.start();
    std::string streamed;
    http::Request req = http::Request::get(fake.url("/slow"));
    // With on_data set, the body goes to the callback piece by piece and the response's own body
    // stays empty.
    req.on_data = [&](std::string_view chunk, uint64_t) {
        streamed += chunk;
        return true;
    };
    // No value means no time limit, so the body of about 0.8 s arrives complete.
    auto res = must(http::client(std::nullopt)).send(req);
    ASSERT_TRUE(res.has_value()) << res.error().display();
    EXPECT_EQ(streamed, "xxxxxxxx");
    EXPECT_TRUE(res->body.empty());
}

TEST(HttpClient, HeadIsSeenOnceBeforeTheBodyAndCanEndTheTransfer) {
    FakeServer fake;
    fake.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_header("ETag", "\"e1\"");
        res.set_content(std::string(100000, 'p'), "text/html");
    });
    fake.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    fake.start();
    int heads = 0;
    size_t streamed = 0;
    http::Request req = http::Request::get(fake.url("/moved"));
    // Called for the final answer only: the redirect from /moved is passed over, and the head
    // already carries the URL of /page. Returning false ends the transfer before any body reaches
    // on_data, yet send() still succeeds.
    req.on_head = [&](const http::Response& head) {
        ++heads;
        EXPECT_EQ(head.status, 503);
        EXPECT_EQ(head.url, fake.url("/page"));
        EXPECT_EQ(head.header("etag"), "\"e1\"");
        return false;
    };
    req.on_data = [&](std::string_view chunk, uint64_t) {
        streamed += chunk.size();
        return true;
    };
    auto res = must(http::client(5s)).send(req);
    ASSERT_TRUE(res.has_value()) << res.error().display();
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(streamed, 0u);
    EXPECT_EQ(res->status, 503);
    // The 503 was delivered, so the transfer counts as a success; only this separate check makes
    // an error of it.
    EXPECT_FALSE(http::error_for_status(*res).has_value());

    // This callback returns true on each call, so the body flows now. Both counters carry over:
    // heads goes from 1 to 2, and streamed was still 0, so the 100000 bytes come from this send
    // alone.
    req.on_head = [&](const http::Response&) { return ++heads > 0; };
    ASSERT_TRUE(must(http::client(5s)).send(req).has_value());
    EXPECT_EQ(heads, 2);
    EXPECT_EQ(streamed, 100000u);
}

TEST(HttpClient, PostsBodyAndReportsStatusErrors) {
    FakeServer fake;
    fake.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, req.get_header_value("Content-Type"));
    });
    fake.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    fake.start();
    auto client = must(http::client(5s));

    // The handler sends back the body under the request's own content type, so one answer proves
    // that both arrived.
    auto echo = client.send(http::Request::post(fake.url("/echo"), R"({"q":"salom"})", "application/json"));
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->body, R"({"q":"salom"})");
    EXPECT_EQ(echo->header("content-type"), "application/json");
    EXPECT_TRUE(http::error_for_status(*echo).has_value());

    auto missing = client.get(fake.url("/missing"));
    ASSERT_TRUE(missing.has_value());
    auto status = http::error_for_status(*missing);
    ASSERT_FALSE(status.has_value());
    // The exact wording is pinned, including the reason phrase and the URL.
    EXPECT_EQ(status.error().display(),
              "network error: HTTP status client error (404 Not Found) for url (" + fake.url("/missing") + ")");
}

// Headers and a few bytes of a longer body, then silence until the client leaves (or 20 s).
kavrin_test::RawPeer stalling_peer() {
    // 1000 of 100000 announced bytes leave the transfer unfinished, and holding the connection
    // open keeps it from failing as a cut-off answer. The client has to end it by itself.
    return kavrin_test::RawPeer([](kavrin_test::RawConnection& peer) {
        peer.read_request();
        if (peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x')))
            peer.wait_closed(20s);
    });
}

TEST(HttpClient, AStalledAnswerEndsOnCancelOrAfterItsStallLimit) {
    {
        kavrin_test::RawPeer peer = stalling_peer();
        auto client = http::client(std::nullopt);
        ASSERT_TRUE(client);
        http::Request request = http::Request::get(peer.url("/"));
        job::CancelToken cancel;
        // The request gets a copy of the token, and the test relies on both sharing one state:
        // cancelling the local one must reach the running transfer.
        request.cancel = cancel;
        // Atomic because the count grows during the send on the other thread while this thread
        // polls it.
        std::atomic<uint64_t> got{0};
        request.on_data = [&](std::string_view chunk, uint64_t) {
            got += chunk.size();
            return true;
        };
        // Filled by the sender thread and read here only after join(), so it needs no lock of its
        // own.
        std::optional<Result<http::Response>> out;
        std::atomic<bool> ended{false};
        std::thread sender([&] {
            out = client->send(request);
            ended = true;
        });
        // Waits until the peer has nothing more to send, so that the cancel meets a silent
        // connection and cannot be noticed merely because another chunk arrived.
        ASSERT_TRUE(kavrin_test::wait_until(5s, [&] { return got.load() == 1000; }));
        const auto asked = std::chrono::steady_clock::now();
        cancel.cancel();
        const bool in_time = kavrin_test::wait_until(1s, [&] { return ended.load(); });
        sender.join();  // the peer's own limit ends a transfer that missed the cancel
        EXPECT_TRUE(in_time) << "a cancel waited for bytes that never came";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        ASSERT_FALSE(*out);
        EXPECT_TRUE(out->error().is<error::Cancelled>()) << out->error().display();
        // The peer's script ends once the client has left, so this checks that cancelling also
        // closed the connection.
        EXPECT_TRUE(peer.wait_finished(1, 2s)) << "the connection was left open";
    }
    {
        kavrin_test::RawPeer peer = stalling_peer();
        auto client = http::client(std::nullopt);
        ASSERT_TRUE(client);
        http::Request request = http::Request::get(peer.url("/"));
        // There is no overall time limit and no cancel here, so the stall limit alone must end the
        // transfer.
        request.stall_limit = 1s;
        const auto started = std::chrono::steady_clock::now();
        const auto out = client->send(request);
        ASSERT_FALSE(out);
        const auto* network = out.error().get_if<error::Network>();
        ASSERT_TRUE(network) << out.error().debug();
        EXPECT_EQ(network->status, 0) << "nothing more came: a network failure";
        // Ten seconds is well under the 20 s the peer holds on, so a pass cannot come from the
        // peer closing first.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}

TEST(HttpSendMany, KeepsTheLimitAndReturnsResultsInOrder) {
    FakeServer fake;
    std::atomic<int> now{0}, peak{0};
    fake.server().Get(R"(/item/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        int current = ++now;
        int seen = peak.load();
        // Raises the peak to the current count. When another handler changes it first, the
        // exchange reloads `seen`, and the loop stops as soon as the stored peak is at least as
        // high.
        while (current > seen && !peak.compare_exchange_weak(seen, current)) {}
        // Later items answer sooner, so completion order differs from request order.
        int n = std::stoi(req.matches[1]);
        // Item 0 takes 160 ms and item 9 only 25 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(160 - 15 * n));
        // Lowered before the answer goes out. If it came later, the client could start its next
        // request while this one still counted, and the peak could pass the limit.
        --now;
        res.set_content("item " + req.matches[1].str(), "text/plain");
    });
    fake.start();
    auto client = must(http::client(10s));

    std::vector<http::Request> requests;
    for (int i = 0; i < 10; ++i) requests.push_back(http::Request::get(fake.url("/item/" + std::to_string(i))));
    std::vector<size_t> finished;
    job::CancelToken cancel;
    // The callback gets the request's index in order of completion. `finished` has no lock, so the
    // test counts on these calls not overlapping.
    auto results = http::send_many(client, requests, 3, cancel, [&](size_t index, const Result<http::Response>& r) {
        EXPECT_TRUE(r.has_value());
        finished.push_back(index);
        return true;
    });

    ASSERT_EQ(results.size(), 10u);
    for (size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i].has_value()) << i << ": " << results[i].error().display();
        EXPECT_EQ(results[i]->body, "item " + std::to_string(i));
    }
    // Exactly 3: the limit is never passed, and it is also really used.
    EXPECT_EQ(peak.load(), 3);
    EXPECT_EQ(finished.size(), 10u);
    // Completion ran out of order, which gives meaning to the check above that results[i] still
    // belongs to request i.
    EXPECT_NE(finished, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A limit of 0 runs one at a time.
    peak = 0;
    // The peak was reset first, since it would otherwise still hold the 3 of the batch before.
    auto serial = http::send_many(client, std::span(requests).first(3), 0, cancel);
    EXPECT_EQ(peak.load(), 1);
    EXPECT_TRUE(serial[2].has_value());
}

TEST(HttpSendMany, StopsStartingOnCancelOrWhenAskedAndMarksTheRestCancelled) {
    FakeServer fake;
    fake.server().Get(R"(/item/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // Item 0 is quick and the others slow, so with two at a time item 1 is still running when
        // item 0 reports.
        std::this_thread::sleep_for(std::chrono::milliseconds(req.matches[1] == "0" ? 100 : 600));
        res.set_content("ok", "text/plain");
    });
    fake.start();
    auto client = must(http::client(10s));
    std::vector<http::Request> requests;
    for (int i = 0; i < 8; ++i) requests.push_back(http::Request::get(fake.url("/item/" + std::to_string(i))));

    // Cancelled while item 1 is running: items 2.. never start, item 1 is dropped.
    job::CancelToken cancel;
    // Items 0 and 1 start together; after about 100 ms item 0 finishes and its callback sets the
    // token. Item 0 keeps its answer, while items 1 to 7 come back as Cancelled.
    auto results = http::send_many(client, requests, 2, cancel, [&](size_t index, const Result<http::Response>&) {
        if (index == 0) cancel.cancel();
        return true;
    });
    EXPECT_TRUE(results[0].has_value());
    for (size_t i = 1; i < results.size(); ++i) {
        ASSERT_FALSE(results[i].has_value()) << i;
        EXPECT_TRUE(results[i].error().is<error::Cancelled>()) << i;
    }
    // Just items 0 and 1 reached the server, so the place freed by item 0 was not given to item 2.
    EXPECT_EQ(fake.request_count(), 2u);

    // A token set before the call starts nothing.
    auto none = http::send_many(client, requests, 4, cancel);
    EXPECT_TRUE(none[0].error().is<error::Cancelled>());
    EXPECT_EQ(fake.request_count(), 2u);

    // on_done returning false (the caller's first failure) stops the batch the same way.
    job::CancelToken fresh;
    // With a limit of 1, item 0 runs alone. Its result is kept although its callback returned
    // false, and item 1 is never sent, so the server's total rises only from 2 to 3.
    auto stopped = http::send_many(client, requests, 1, fresh, [](size_t, const Result<http::Response>&) { return false; });
    EXPECT_TRUE(stopped[0].has_value());
    EXPECT_TRUE(stopped[1].error().is<error::Cancelled>());
    EXPECT_EQ(fake.request_count(), 3u);
}

TEST(HttpSendMany, TransferFailuresStayWithTheirRequest) {
    FakeServer fake;
    fake.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    fake.start();
    int closed_port = 0;
    {
        // Started just to obtain a free port. The server is gone at the end of this block, so a
        // connection to that port finds no listener.
        FakeServer gone;
        gone.start();
        closed_port = gone.port();
    }
    std::vector<http::Request> requests{http::Request::get(fake.url("/ok")),
                                        http::Request::get("http://127.0.0.1:" + std::to_string(closed_port) + "/x"),
                                        http::Request::get(fake.url("/ok"))};
    // The failing request sits between two good ones and all three may run together, so an error
    // that spilled over to a neighbour, or shifted the order, would show.
    auto results = http::send_many(must(http::client(5s)), requests, 3, job::CancelToken{});
    EXPECT_TRUE(results[0].has_value());
    ASSERT_FALSE(results[1].has_value());
    EXPECT_TRUE(results[1].error().is<error::Network>());
    EXPECT_TRUE(results[2].has_value());
}

TEST(HttpSendMany, WindowModeWaitsForTheOldestUnfinishedRequest) {
    FakeServer fake;
    fake.server().Get(R"(/item/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // Item 0 holds its place for 400 ms, and the others need about 10 ms each.
        std::this_thread::sleep_for(std::chrono::milliseconds(req.matches[1] == "0" ? 400 : 10));
        res.set_content("ok", "text/plain");
    });
    fake.start();
    auto client = must(http::client(10s));
    std::vector<http::Request> requests;
    for (int i = 0; i < 5; ++i) requests.push_back(http::Request::get(fake.url("/item/" + std::to_string(i))));

    // How many requests had reached the server when the slow first one finished.
    auto arrived_when_first_done = [&](http::InFlight mode) {
        // The server counts across both runs, so the earlier total is taken off.
        size_t before = fake.request_count(), seen = 0;
        auto results = http::send_many(client, requests, 2, job::CancelToken{},
                                       [&](size_t index, const Result<http::Response>&) {
                                           if (index == 0) seen = fake.request_count() - before;
                                           return true;
                                       }, mode);
        for (const auto& r : results) EXPECT_TRUE(r.has_value());
        return seen;
    };
    // Running limits the requests under way: while item 0 sleeps, the second place handles items 1
    // to 4 in turn, so all five have arrived when item 0 is done.
    EXPECT_EQ(arrived_when_first_done(http::InFlight::Running), 5u);
    // Window counts from the oldest unfinished request: until item 0 is done, only items 0 and 1
    // may start, even though item 1 ended long before.
    EXPECT_EQ(arrived_when_first_done(http::InFlight::Window), 2u);
}

TEST(HttpTimeout, SettingsSecondsSaturateInsteadOfWrapping) {
    // Seconds become milliseconds. Zero stays a limit of zero and does not turn into "no limit".
    EXPECT_EQ(kavrin_core::http::timeout_secs(90), std::chrono::milliseconds(90'000));
    EXPECT_EQ(kavrin_core::http::timeout_secs(0), std::chrono::milliseconds(0));
    // UINT64_MAX seconds times 1000 does not fit, so the result has to stay a large positive
    // limit; a wrapped one could be negative or tiny.
    auto huge = kavrin_core::http::timeout_secs(UINT64_MAX);
    ASSERT_TRUE(huge.has_value());
    EXPECT_GT(huge->count(), 0);
}

TEST(HttpClient, SameOriginPolicyFollowsOnlyWithinTheOrigin) {
    // Same host but another port, which is enough to make it another origin.
    FakeServer other;
    other.server().Post("/steal", [](const httplib::Request&, httplib::Response& res) { res.set_content("got it", "text/plain"); });
    other.start();
    FakeServer fake;
    const std::string elsewhere = other.url("/steal");
    // A 307 keeps the method and body, so /landed is registered for POST and echoes the payload to
    // prove that it was sent again.
    fake.server().Post("/keep", [](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/landed");
    });
    fake.server().Post("/landed", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "text/plain");
    });
    fake.server().Post("/away", [elsewhere](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", elsewhere);
    });
    // Host and port stay the same and only the scheme changes, which still makes another origin.
    // No TLS server is needed, because the refusal comes before any connection.
    fake.server().Post("/tls", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 308;
        res.set_header("Location", "https://127.0.0.1:" + std::to_string(req.local_port) + "/landed");
    });
    fake.start();
    auto client = must(http::build(std::nullopt, http::RedirectPolicy::SameOrigin));
    auto post = [&](std::string path) {
        http::Request req = http::Request::post(fake.url(path), "payload", "text/plain");
        // A header of the caller's own travels along on a redirect within the origin, so one that
        // left it would hand this value to the other server.
        req.headers.push_back({"x-secret", "k"});
        return client.send(req);
    };

    auto kept = post("/keep");
    ASSERT_TRUE(kept.has_value()) << kept.error().display();
    EXPECT_EQ(kept->body, "payload");
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/landed");
    EXPECT_EQ(seen[1].header("x-secret"), "k");

    for (std::string path : {"/away", "/tls"}) {
        SCOPED_TRACE(path);
        auto refused = post(path);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().is<error::Network>());
        EXPECT_NE(refused.error().display().find("redirect to another server refused"), std::string::npos)
            << refused.error().display();
    }
    EXPECT_EQ(other.request_count(), 0u);
    // Two requests for the kept redirect, plus one each for /away and /tls.
    EXPECT_EQ(fake.request_count(), 4u) << "nothing followed the refused redirects";

    // No refusal: scheme and host compare without regard to case, and port 80 is the default for
    // http. Below, "//b.example/y" borrows the http scheme but names another host, and port 8080
    // differs from the implied 80.
    EXPECT_FALSE(http::cross_origin_refusal("http://a.example/x", "HTTP://A.example:80/y"));
    EXPECT_TRUE(http::cross_origin_refusal("http://a.example/x", "//b.example/y"));
    EXPECT_TRUE(http::cross_origin_refusal("http://a.example/x", "http://a.example:8080/y"));
}

TEST(HttpClient, AnAnswerPastTheCapStopsOnItsAnnouncedLengthOrItsRunningTotal) {
    struct Case {
        const char* name;
        std::vector<std::string> answer;  // sent piece by piece; the peer then waits for the client to leave
    };
    // Nothing announced and no piece near the cap: twenty chunks of 100 bytes, each on its way
    // a moment after the one before, so only the running total passes 1000.
    std::vector<std::string> drip{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"};
    // Chunk sizes are in hexadecimal, so "64" is 100 bytes. The eleventh chunk brings the total to
    // 1100 and is the first to pass the cap.
    for (int i = 0; i < 20; ++i) drip.push_back("64\r\n" + std::string(100, 'b') + "\r\n");
    drip.push_back("0\r\n\r\n");
    const Case cases[] = {
        // Only 100 bytes ever come: nothing but the announced length can stop it early.
        {"announced length alone", {"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(100, 'a')}},
        {"running total alone", drip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::RawPeer peer([&](kavrin_test::RawConnection& conn) {
            conn.read_request();
            // The pause lets the chunks arrive apart, and a failed send means that the client has
            // already left.
            for (const std::string& piece : c.answer)
                if (!conn.send(piece) || !conn.pause(10ms)) return;
            // Holds the connection open, so the case with an announced length cannot end because
            // the peer hung up.
            conn.wait_closed(20s);
        }, 30s);
        // The last argument is the cap in bytes. The 15 s limit only bounds the test; ending that
        // way would not set too_large.
        auto client = http::build(std::chrono::milliseconds(15000), http::RedirectPolicy::Follow, 1000);
        ASSERT_TRUE(client);
        const auto out = client->send(http::Request::get(peer.url("/")));
        ASSERT_FALSE(out);
        const auto* network = out.error().get_if<error::Network>();
        ASSERT_TRUE(network) << out.error().debug();
        EXPECT_TRUE(network->too_large) << out.error().display();
        // The text names the cap, not the size that was announced or received, so both cases read
        // the same.
        EXPECT_EQ(network->text, "answer larger than 1000 bytes");
    }
}
