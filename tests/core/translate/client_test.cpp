/*
 * Runs TranslateClient against a fake server in the test process and checks both what is sent and
 * what comes back. A test shapes the fake with set_answer and set_delay, makes a client for its
 * address, and then reads the requests the fake has recorded. Single translations cover the
 * request body, address joining, error texts, the size cap and lost connections. The
 * translate_many tests cover how chunks share parallel requests, how progress is counted, which
 * error is returned and how cancelling stops the work. Several of them depend on real delays, so
 * their time bounds leave some slack.
 */
#include "core/translate/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/raw_peer.h"
#include "tests/fakes/translate_server.h"

namespace kavrin_core::translate {
namespace {

using namespace std::chrono_literals;
using kavrin_test::TranslateServer;
using Answer = TranslateServer::Answer;
using Ask = TranslateServer::Ask;

// The values are given by position and must follow the field order of TranslateSettings. The path,
// the languages and the "latin" result case are fixed, so tests vary only the address, the chunk
// size and the number of parallel requests.
config::TranslateSettings settings_for(std::string base_url, uint64_t chunk_chars = 1800,
                                       uint64_t parallel = 4) {
    return config::TranslateSettings{std::move(base_url), "/api/v1/translate", "uzn_Latn", "kaa", "latin",
                                     chunk_chars, parallel, 10};
}

// ASSERT needs a function returning void, so a failed create is only recorded by EXPECT here, and
// taking the value afterwards cannot give a usable client.
TranslateClient make_client(config::TranslateSettings settings) {
    auto client = TranslateClient::create(std::move(settings));
    EXPECT_TRUE(client) << client.error().display();
    return std::move(client).value();
}

// A context that records every progress event.
struct Recorder {
    // Guards events while requests run in parallel. Tests read events without it, but only once
    // the call that reports them has returned.
    std::mutex mutex;
    std::vector<job::Progress> events;
    // The callback holds this, so a Recorder must stay where it was made; its mutex already rules
    // out copying. The context comes last so that the members it uses exist first.
    job::JobContext context = job::JobContext::make([this](job::Progress p) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(p));
    });
};

TEST(TranslateClient, SendsTheExactRequest) {
    TranslateServer fake;
    const auto client = make_client(settings_for(fake.base_url()));

    // Quotes, a backslash, a tab, a control byte and letters outside ASCII each need their own
    // treatment in JSON. The fake upper-cases ASCII letters only, so "Привет" comes back
    // unchanged.
    auto out = client.translate("Salom \"dunyo\" \\ \t\x01 Привет ‘o’", "uzn_Latn", "kaa");
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(*out, "SALOM \"DUNYO\" \\ \t Привет ‘O’");  // the control character is dropped from the answer
    ASSERT_EQ(fake.bodies().size(), 1u);
    EXPECT_EQ(fake.bodies()[0],
              "{\"body\":{\"lang_from\":\"uzn_Latn\",\"lang_to\":\"kaa\",\"resultCase\":\"latin\","
              "\"text\":\"Salom \\\"dunyo\\\" \\\\ \\t\\u0001 Привет ‘o’\"}}");
    const auto request = fake.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/translate");
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Kavrin-Desktop/0.1.9");
    EXPECT_EQ(request.header("Cookie"), "");
    EXPECT_EQ(request.header("Authorization"), "");

    // Only the word is sent; the spaces around it come back as they were.
    out = client.translate("  word  ", "eng_Latn", "rus_Cyrl");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "  WORD  ");
    EXPECT_EQ(fake.texts().back(), "word");

    // Transliteration is a translation between the two service codes.
    out = client.transliterate("Qaraqalpaq", Transliteration{ScriptLanguage::Karakalpak, Script::Cyrillic});
    ASSERT_TRUE(out);
    // The script named is the one to convert from, and the target is the other one: Cyrillic gives
    // kaa_cyrillic to kaa_latin. The text is not checked against it, as these Latin letters are
    // sent unchanged.
    EXPECT_EQ(fake.bodies().back(),
              "{\"body\":{\"lang_from\":\"kaa_cyrillic\",\"lang_to\":\"kaa_latin\",\"resultCase\":\"latin\","
              "\"text\":\"Qaraqalpaq\"}}");
}

// All slashes at the end of the base are dropped and the path is then appended as written.
// "/svc///" with "/x" gives "/svc/x", but "/svc" with "translate" gives "/svctranslate", as no
// slash is put in between.
TEST(TranslateClient, JoinsBaseAddressAndPath) {
    TranslateServer fake;
    struct Case {
        std::string base_suffix, path, want_path;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", "/api/v1/translate", "/api/v1/translate"},
             {"/", "/api/v1/translate", "/api/v1/translate"},
             {"//", "/api/v1/translate", "/api/v1/translate"},
             {"/svc", "translate", "/svctranslate"},
             {"/svc///", "/x", "/svc/x"},
         }) {
        SCOPED_TRACE(c.base_suffix + " + " + c.path);
        auto settings = settings_for(fake.base_url() + c.base_suffix);
        settings.translate_path = c.path;
        const auto client = make_client(settings);
        ASSERT_TRUE(client.translate("a", "eng_Latn", "kaa"));
        EXPECT_EQ(fake.requests().back().path, c.want_path);
    }
    const auto client = make_client(settings_for(fake.base_url() + "//"));
    // The engine reports the same joined address that requests use. The cast to a reference throws
    // if the client holds another kind of engine.
    EXPECT_EQ(dynamic_cast<const OnlineEngine&>(client.engine()).url(), fake.base_url() + "/api/v1/translate");
}

// The text to translate doubles as the key of the answer, so each case gets its own reply from one
// server. The wanted string is the whole display text on failure and the translation on success.
TEST(TranslateClient, ReportsEachKindOfFailureWithItsText) {
    TranslateServer fake;
    std::map<std::string, Answer> answers = {
        {"404", {404, R"({"error":"no such language"})"}},
        {"502", {502, "<html><body>Bad gateway</body></html>", "text/html"}},
        {"500 error not a string", {500, R"({"error":5})"}},
        {"not json", {200, "not json", "text/plain"}},
        {"no result", {200, R"({"other":"x"})"}},
        {"null result", {200, R"({"result":null})"}},
        {"number result", {200, R"({"result":7})"}},
        {"invalid utf-8", {200, "{\"result\":1,\"x\":\"\xFF\xC3\"}"}},
        {"invalid utf-8 error", {400, "{\"error\":\"bad \xE2\x82\"}"}},
        {"padded", {200, "{\"result\":\"  padded\\n\"}"}},
        {"forbidden characters", {200, R"({"result":"a\u0001b\u0008c\uFFFEd\uFFFF\te"})"}},
        {"created", {201, R"({"result":"fine"})"}},
    };
    // A text without an entry would make at() throw, so every case below needs a key in the map.
    fake.set_answer([&](const Ask& ask) -> std::optional<Answer> { return answers.at(ask.text); });
    const auto client = make_client(settings_for(fake.base_url()));

    struct Case {
        std::string text, want;
        bool ok;
    };
    // An error status shows the "error" string if there is one, else the body: HTML is reduced to
    // its text, and a non-string error leaves the raw JSON. Any success status will do, 201
    // included, but "result" must be a string. Broken UTF-8 is replaced: the stray bytes FF and C3
    // give two marks, the cut sequence E2 82 only one. A good result is trimmed and loses the
    // characters U+0001, U+0008, U+FFFE and U+FFFF, while the tab stays.
    for (const Case& c : std::initializer_list<Case>{
             {"404", "network error: translation failed (HTTP 404): no such language", false},
             {"502", "network error: translation failed (HTTP 502): Bad gateway", false},
             {"500 error not a string", "network error: translation failed (HTTP 500): {\"error\":5}", false},
             {"not json", "network error: unexpected translation response: not json", false},
             {"no result", "network error: unexpected translation response: {\"other\":\"x\"}", false},
             {"null result", "network error: unexpected translation response: {\"result\":null}", false},
             {"number result", "network error: unexpected translation response: {\"result\":7}", false},
             {"invalid utf-8", "network error: unexpected translation response: {\"result\":1,\"x\":\"\uFFFD\uFFFD\"}",
              false},
             {"invalid utf-8 error", "network error: translation failed (HTTP 400): bad \uFFFD", false},
             {"padded", "padded", true},
             {"forbidden characters", "abcd\te", true},
             {"created", "fine", true},
         }) {
        SCOPED_TRACE(c.text);
        const auto out = client.translate(c.text, "eng_Latn", "kaa");
        if (c.ok) {
            ASSERT_TRUE(out) << out.error().display();
            EXPECT_EQ(*out, c.want);
        } else {
            ASSERT_FALSE(out);
            EXPECT_TRUE(out.error().is<error::Network>());
            EXPECT_EQ(out.error().display(), c.want);
        }
    }
}

// Callers can read status and message as separate fields without taking the display text apart.
// The message is the "error" string of a JSON body, or the plain body itself.
TEST(TranslateClient, ServiceFailuresCarryTheirStatusAndMessage) {
    TranslateServer fake;
    fake.set_answer([](const Ask& ask) -> std::optional<Answer> {
        if (ask.text == "quota") return Answer{429, R"({"error":"daily quota used up"})"};
        return Answer{503, "busy", "text/plain"};
    });
    const auto client = make_client(settings_for(fake.base_url()));
    struct Case {
        std::string text;
        long status;
        std::string message;
    };
    for (const Case& c : std::initializer_list<Case>{{"quota", 429, "daily quota used up"}, {"other", 503, "busy"}}) {
        SCOPED_TRACE(c.text);
        const auto out = client.translate(c.text, "eng_Latn", "kaa");
        ASSERT_FALSE(out);
        const auto* network = out.error().get_if<error::Network>();
        ASSERT_TRUE(network);
        EXPECT_EQ(network->status, c.status);
        EXPECT_EQ(network->message, c.message);
    }
}

TEST(TranslateClient, AnAnswerWithoutEndStopsAtTheCapAndClosesTheConnection) {
    // Both counters are declared before the peer because its handler writes to them by reference
    // and must not outlive them.
    std::atomic<uint64_t> sent{0};
    std::atomic<bool> closed{false};
    kavrin_test::RawPeer endless([&](kavrin_test::RawConnection& peer) {
        peer.read_request();
        if (!peer.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        // One piece in chunked encoding: the size in hex, 10000 for 65536 bytes, then the data.
        // Spaces are legal before a JSON value, so the content gives no reason to stop early and
        // only the size can.
        const std::string piece = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        // Bounded: 512 MiB is far past the cap, and the peer's life limit ends it anyway.
        for (int i = 0; i < 8192; ++i) {
            // A failed send is how the peer learns that the client has closed the connection.
            if (!peer.send(piece)) {
                closed = true;
                return;
            }
            sent += 0x10000;
        }
    });
    const auto client = make_client(settings_for(endless.url()));
    const auto started = std::chrono::steady_clock::now();
    const auto out = client.translate("a", "eng_Latn", "kaa");
    ASSERT_FALSE(out);
    const auto* network = out.error().get_if<error::Network>();
    ASSERT_TRUE(network) << out.error().debug();
    EXPECT_TRUE(network->too_large) << "said as an answer too large, not as an error status or a lost connection";
    EXPECT_EQ(network->text, "answer larger than 16 MiB");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s) << "well before the request's time limit";
    // The wait comes before the checks on closed and sent, since the handler may still be sending
    // when the client has already returned its error.
    ASSERT_TRUE(endless.wait_finished(1, 5s)) << "the connection stays open after the failure";
    EXPECT_TRUE(closed.load());
    // The cap of 16 MiB is reached after 256 pieces. The peer also counts bytes that sit unread in
    // socket buffers, so the bound is looser, at 64 MiB or 1024 pieces.
    EXPECT_LT(sent.load(), 64ull << 20) << "the reader went on long past the cap";
}

TEST(TranslateClient, TransportFailuresAreNetworkErrors) {
    int closed_port;
    {
        TranslateServer gone;
        // Takes the port from the address and lets the server go at the end of the block, so a
        // request to that port finds nobody listening. Searching from the right passes over the
        // colon after the scheme.
        closed_port = std::stoi(gone.base_url().substr(gone.base_url().rfind(':') + 1));
    }
    for (const std::string& base : {"http://127.0.0.1:" + std::to_string(closed_port), std::string("not an address")}) {
        SCOPED_TRACE(base);
        auto client = TranslateClient::create(settings_for(base));
        ASSERT_TRUE(client) << "an address is only checked when a request is sent";
        const auto out = client->translate("a", "eng_Latn", "kaa");
        ASSERT_FALSE(out);
        EXPECT_TRUE(out.error().is<error::Network>()) << out.error().debug();
        EXPECT_TRUE(out.error().display().starts_with("network error: ")) << out.error().display();
        // Status 0 tells a request without any reply from one the service refused with an HTTP
        // status.
        EXPECT_EQ(out.error().get_if<error::Network>()->status, 0) << "nothing answered";

        // The catalog needs no service.
        const auto langs = client->languages();
        ASSERT_TRUE(langs);
        EXPECT_EQ(langs->size(), 205u);
        EXPECT_EQ(client->languages().value(), *langs);
    }
}

TEST(TranslateClient, ManyChunksComeBackInOrderWithinTheInFlightLimit) {
    TranslateServer fake;
    // Replies in a scrambled order.
    fake.set_delay([](const Ask& ask) { return std::chrono::milliseconds((ask.text.size() * 7919) % 40); });
    // Ten texts of four sentence chunks each: 40 chunks, with paragraph breaks kept.
    std::vector<std::string> texts;
    for (int t = 0; t < 10; ++t) {
        std::string text;
        for (int s = 0; s < 4; ++s) {
            if (s > 0) text += s == 2 ? "\n\n" : " ";
            // A sentence is 18 + t + s characters long, so from 18 to 30. With the chunk limit of
            // 30 below, each one just fits, while two neighbours need at least 18 + 1 + 19 = 38
            // and are never joined. That makes exactly 4 chunks per text.
            text += "text " + std::to_string(t) + " sentence " + std::to_string(s) + std::string(t + s, 'x') + ".";
        }
        texts.push_back(text);
    }
    Recorder recorder;
    const auto client = make_client(settings_for(fake.base_url(), 30, 4));
    const auto out = client.translate_many(texts, "eng_Latn", "kaa", recorder.context);
    ASSERT_TRUE(out) << out.error().display();
    ASSERT_EQ(out->size(), texts.size());
    // The fake's transform of the whole text must equal the joined chunks, so the spaces and
    // paragraph breaks between them have to return in place.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ((*out)[i], TranslateServer::transform(texts[i])) << i;

    EXPECT_EQ(fake.request_count(), 40u);
    EXPECT_LE(fake.peak_in_flight(), 4);
    // Without this lower bound, a client sending one request after another would pass as well.
    EXPECT_GE(fake.peak_in_flight(), 2);
    ASSERT_EQ(recorder.events.size(), 40u);
    // The count goes up by one with each finished chunk, whichever it was. Replies arrive out of
    // order, but the numbers run from 1 to 40 without gaps or repeats.
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(recorder.events[i], (job::Progress{"translating", i + 1, 40, false}));
    }
}

TEST(TranslateClient, LaterChunksWaitForTheEarliestUnfinishedOne) {
    TranslateServer fake;
    std::mutex mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> arrived;
    // The delay callback also notes when each text arrives. Requests overlap, so the map needs the
    // lock.
    fake.set_delay([&](const Ask& ask) {
        std::lock_guard lock(mutex);
        arrived[ask.text] = std::chrono::steady_clock::now();
        return ask.text == "c0" ? 300ms : 0ms;
    });
    const auto client = make_client(settings_for(fake.base_url(), 1800, 3));
    // With a limit of 3, c0, c1 and c2 go out together. A finished chunk makes no room while an
    // earlier one is still running, so c3 waits out the 300 ms of c0; the bound of 250 ms leaves
    // slack for timing.
    const std::vector<std::string> texts = {"c0", "c1", "c2", "c3", "c4"};
    const auto out = client.translate_many(texts, "eng_Latn", "kaa", job::JobContext::silent());
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[4], "C4");
    // c1 and c2 finish at once, but c3 may only start once c0 is done.
    EXPECT_GE(arrived["c3"] - arrived["c0"], 250ms);
    EXPECT_LE(fake.peak_in_flight(), 3);
}

TEST(TranslateClient, EdgeCasesOfTheTextList) {
    TranslateServer fake;
    const auto client = make_client(settings_for(fake.base_url(), 1800, 4));
    Recorder recorder;

    auto out = client.translate_many(std::vector<std::string>{}, "eng_Latn", "kaa", recorder.context);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty());

    // Empty and whitespace-only texts need no request, not even a cancellation check.
    recorder.context.cancel.cancel();
    // The token is already set, yet the call succeeds and gives the blank texts back unchanged,
    // because there is no chunk before which it would be checked.
    out = client.translate_many(std::vector<std::string>{"", " \n\n\t"}, "eng_Latn", "kaa", recorder.context);
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(*out, (std::vector<std::string>{"", " \n\n\t"}));
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(recorder.events.empty());

    // A set token stops the first chunk before it is sent.
    out = client.translate_many(std::vector<std::string>{"a"}, "eng_Latn", "kaa", recorder.context);
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().is<error::Cancelled>());
    EXPECT_EQ(fake.request_count(), 0u);

    // parallel_requests 0 runs one request at a time, in order.
    fake.set_delay(20ms);
    // Zero must not mean that nothing can start; it acts like a limit of 1, as the peak and the
    // order of texts show.
    const auto serial = make_client(settings_for(fake.base_url(), 1800, 0));
    out = serial.translate_many(std::vector<std::string>{"one", "two", "three"}, "eng_Latn", "kaa",
                                job::JobContext::silent());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (std::vector<std::string>{"ONE", "TWO", "THREE"}));
    EXPECT_EQ(fake.peak_in_flight(), 1);
    EXPECT_EQ(fake.texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(TranslateClient, ThreeTextsStartTogetherAndReportAsRepliesArrive) {
    TranslateServer fake;
    // The delays turn the replies around: third at 100 ms, second at 200 ms, first at 300 ms.
    // Results must still follow the list.
    fake.set_delay([](const Ask& ask) { return ask.text == "first" ? 300ms : ask.text == "second" ? 200ms : 100ms; });
    const auto client = make_client(settings_for(fake.base_url(), 1800, 4));
    Recorder recorder;
    const auto out =
        client.translate_many(std::vector<std::string>{"first", "second", "third"}, "eng_Latn", "kaa", recorder.context);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
    // Three texts under a limit of 4 fill only three places, so this peak proves that all of them
    // were under way at once.
    EXPECT_EQ(fake.peak_in_flight(), 3);
    ASSERT_EQ(recorder.events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(recorder.events[i], (job::Progress{"translating", i + 1, 3, false}));
}

TEST(TranslateClient, FirstFailureInListOrderWins) {
    TranslateServer fake;
    // The start of a text sets its delay and the end decides whether it fails, so "slow bad" does
    // both. The error repeats the text, which tells whose failure was returned.
    fake.set_delay([](const Ask& ask) { return ask.text.starts_with("slow") ? 200ms : 0ms; });
    fake.set_answer([](const Ask& ask) -> std::optional<Answer> {
        if (ask.text.ends_with("bad")) return Answer{500, "{\"error\":\"" + ask.text + "\"}"};
        // An empty optional leaves the request to the fake's normal upper-case answer.
        return std::nullopt;
    });
    const auto client = make_client(settings_for(fake.base_url(), 1800, 4));

    // The later failure arrives first; the call still waits for the earlier chunk.
    auto started = std::chrono::steady_clock::now();
    auto out = client.translate_many(std::vector<std::string>{"slow", "quick bad", "three"}, "eng_Latn", "kaa",
                                     job::JobContext::silent());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().display(), "network error: translation failed (HTTP 500): quick bad");
    // The failure is there at once, but "slow" needs 200 ms. Returning sooner would risk missing
    // an error from the earlier chunk.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);

    // When the earlier chunk fails too, its error is the one returned.
    out = client.translate_many(std::vector<std::string>{"slow bad", "quick bad", "three"}, "eng_Latn", "kaa",
                                job::JobContext::silent());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().display(), "network error: translation failed (HTTP 500): slow bad");

    // Nothing starts after a failure that ends the call.
    const size_t before = fake.request_count();
    const auto serial = make_client(settings_for(fake.base_url(), 1800, 1));
    out = serial.translate_many(std::vector<std::string>{"a", "b bad", "c", "d"}, "eng_Latn", "kaa",
                                job::JobContext::silent());
    ASSERT_FALSE(out);
    // One at a time, "a" succeeds and "b bad" fails, which makes two requests; "c" and "d" are
    // never sent.
    EXPECT_EQ(fake.request_count() - before, 2u);
}

TEST(TranslateClient, CancelStopsNewRequests) {
    TranslateServer fake;
    fake.set_delay(5ms);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back("chunk " + std::to_string(i));

    for (uint64_t parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        const size_t before = fake.request_count();
        const auto client = make_client(settings_for(fake.base_url(), 1800, parallel));
        job::CancelToken token;
        // Copies of a token share their state: the callback cancels through its own copy, and the
        // context given the same token below sees it. The token has to exist before the context,
        // whose callback captures it.
        job::JobContext context = job::JobContext::make([token](job::Progress p) {
            if (p.done == 2) token.cancel();
        });
        context.cancel = token;
        const auto out = client.translate_many(texts, "eng_Latn", "kaa", context);
        ASSERT_FALSE(out);
        EXPECT_TRUE(out.error().is<error::Cancelled>());
        const size_t sent = fake.request_count() - before;
        // Two chunks are done when the token is set, and at most as many as the limit can be under
        // way besides: 6 for a limit of 4. With a limit of 1, progress is reported before the next
        // request starts, so exactly 2 are sent.
        EXPECT_LE(sent, 2 + parallel);
        if (parallel == 1) {
            EXPECT_EQ(sent, 2u);
        }
    }
}

}  // namespace
}  // namespace kavrin_core::translate
