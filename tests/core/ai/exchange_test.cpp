// One chat request against the fake provider: the bytes sent and how every answer
// shape is read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/ai/provider.h"
#include "tests/core/ai/support.h"
#include "tests/fakes/ai_server.h"
#include "tests/fakes/raw_peer.h"

#include <atomic>
#include <thread>

#include "core/utf8.h"

using namespace kavrin_core;
using ai::Message;
using ai::Provider;
using ai::Role;
using kavrin_test::AiServer;

namespace {

Provider make(std::string kind, const std::string& base, std::optional<std::string> key, float temperature = 0.3f,
              uint32_t max_tokens = 4096) {
    config::AiSettings s = kavrin_test::ai_settings(std::move(kind), base);
    s.model = "m1";
    s.local_model = "m-local";
    s.temperature = temperature;
    s.max_tokens = max_tokens;
    auto p = Provider::with_key(s, std::move(key));
    EXPECT_TRUE(p) << p.error().display();
    return std::move(*p);
}

const std::vector<Message> kRendered{{Role::System, "S"}, {Role::User, "U"}};

}  // namespace

TEST(ChatExchange, SendsTheExactBodyHeadersAndEndpointOfEachKind) {
    struct Case {
        std::string_view name;
        std::string kind;
        std::string base_suffix;
        std::optional<std::string> key;
        std::vector<Message> messages;
        float temperature;
        uint32_t max_tokens;
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {"anthropic system joined", "anthropic", "//", "sk-a",
         {{Role::System, "S1"}, {Role::User, "U"}, {Role::System, "S2"}}, 0.3f, 4096, "/v1/messages",
         R"({"max_tokens":4096,"messages":[{"content":"U","role":"user"}],"model":"m1","system":"S1\n\nS2","temperature":0.3})"},
        {"anthropic empty system left out", "anthropic", "", "sk-a", {{Role::System, ""}, {Role::User, "U"}}, 1.0f, 7,
         "/v1/messages", R"({"max_tokens":7,"messages":[{"content":"U","role":"user"}],"model":"m1","temperature":1.0})"},
        {"openai keeps system first", "openai_compatible", "/api///", "sk-o", kRendered, 0.7f, 4096,
         "/api/chat/completions",
         R"({"max_tokens":4096,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],"model":"m1","temperature":0.7})"},
        {"openai without key", "openai_compatible", "", std::nullopt, kRendered, 0.3f, 1, "/chat/completions",
         R"({"max_tokens":1,"messages":[{"content":"S","role":"system"},{"content":"U","role":"user"}],"model":"m1","temperature":0.3})"},
        {"local", "local", "/v1/", std::nullopt, {{Role::User, "Привет \"q\""}}, 0.3f, 4096, "/v1/chat/completions",
         R"({"max_tokens":4096,"messages":[{"content":"Привет \"q\"","role":"user"}],"model":"m-local","temperature":0.3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiServer fake;
        fake.expect_key(c.key);
        Provider p = make(c.kind, fake.url(c.base_suffix), c.key, c.temperature, c.max_tokens);
        auto answer = p.complete(c.messages);
        ASSERT_TRUE(answer) << answer.error().display();
        EXPECT_EQ(*answer, "Hello");
        auto seen = fake.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].path, c.path);
        EXPECT_EQ(seen[0].body, c.body);
        EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
        EXPECT_EQ(seen[0].header("User-Agent"), "Kavrin-Desktop/0.1.9");
        if (c.kind == "anthropic") {
            EXPECT_EQ(seen[0].header("x-api-key"), *c.key);
            EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
            EXPECT_FALSE(seen[0].headers.count("Authorization"));
        } else {
            EXPECT_EQ(seen[0].header("Authorization"), c.key ? "Bearer " + *c.key : "");
            EXPECT_FALSE(seen[0].headers.count("x-api-key"));
        }
    }
}

TEST(ChatExchange, TemperatureThatIsNotFiniteGoesOutAsNull) {
    Provider p = make("local", "http://h", std::nullopt, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.request_body(kRendered)["temperature"], nullptr);
}

TEST(ChatExchange, ReadsEveryAnswerShapeIntoTheRightText) {
    const std::string html = "<html><body><h1>500 Internal Server Error</h1></body></html>";
    const std::string null_content = R"({"choices":[{"message":{"content":null}}]})";
    struct Case {
        std::string_view name;
        std::string kind;
        AiServer::Answer answer;
        std::string want;  // the answer, or the error's display text
        bool ok = false;
    };
    const Case cases[] = {
        {"401 anthropic", "anthropic",
         {401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"},
         "network error: anthropic: HTTP 401: invalid x-api-key"},
        {"429 error object", "openai_compatible", {429, R"({"error":{"message":"Rate limit reached","type":"x"}})"},
         "network error: openai_compatible: HTTP 429: Rate limit reached"},
        {"404 detail", "local", {404, R"({"detail":"Not Found"})"}, "network error: local: HTTP 404: Not Found"},
        {"500 html", "local", {500, html, "text/html"}, "network error: local: HTTP 500: 500 Internal Server Error"},  // its text, not its tags
        {"200 with error string", "openai_compatible",
         {200, R"({"error":"quota exceeded","choices":[{"message":{"content":"hi"}}]})"},
         "ai provider error: openai_compatible: quota exceeded"},
        {"200 with null error and message", "local",
         {200, R"({"error":null,"message":"overloaded","choices":[{"message":{"content":"hi"}}]})"},
         "ai provider error: local: overloaded"},
        {"200 with top-level message", "local",
         {200, R"({"message":"note","choices":[{"message":{"content":" hi "}}]})"}, "hi", true},
        {"null content", "local", {200, null_content}, "network error: local: unexpected response: " + null_content},
        {"empty choices", "openai_compatible", {200, R"({"choices":[]})"},
         R"(network error: openai_compatible: unexpected response: {"choices":[]})"},
        {"empty body", "local", {200, ""}, "network error: local: unexpected response: "},
        {"no choices", "local", {200, R"({"id":1})"}, R"(network error: local: unexpected response: {"id":1})"},
        {"anthropic non-text only", "anthropic", {200, R"({"content":[{"type":"tool_use","id":"x"}]})"}, "", true},
        {"anthropic parts joined", "anthropic",
         {200, R"({"content":[{"type":"text","text":"\n  Hel"},{"type":"image"},{"type":"text","text":"lo\n"}]})"},
         "Hello", true},
        {"invalid utf-8 replaced", "local", {500, "bad \xC3\x28 byte", "text/plain"},
         "network error: local: HTTP 500: bad \xEF\xBF\xBD( byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiServer fake;
        fake.push(c.answer);
        Provider p = make(c.kind, fake.url(), std::string("sk-test"));
        auto answer = p.complete(kRendered);
        if (c.ok) {
            ASSERT_TRUE(answer) << answer.error().display();
            EXPECT_EQ(*answer, c.want);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().display(), c.want);
        }
    }
}

TEST(ChatExchange, DeeplyNestedAndHugeBodiesFailCleanly) {
    AiServer fake;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    fake.push({200, deep});
    fake.push({200, std::string(20u << 20, 'x'), "text/plain"});
    Provider p = make("local", fake.url(), std::nullopt);

    auto nested = p.complete(kRendered);
    ASSERT_FALSE(nested);
    EXPECT_TRUE(nested.error().display().starts_with("network error: local: unexpected response: [[[["));

    auto huge = p.complete(kRendered);
    ASSERT_FALSE(huge);
    // Our own cap, told apart from the provider's failures so the user reads why.
    const auto* capped = huge.error().get_if<kavrin_core::error::Network>();
    ASSERT_TRUE(capped);
    EXPECT_TRUE(capped->too_large);
    EXPECT_EQ(huge.error().display(), "network error: local: response larger than 16 MiB");
}

TEST(ChatExchange, TransportFailuresCarryTheKindPrefix) {
    Provider empty = make("openai_compatible", "", std::nullopt);
    auto no_address = empty.complete(kRendered);
    ASSERT_FALSE(no_address);
    EXPECT_TRUE(no_address.error().display().starts_with("network error: openai_compatible: "))
        << no_address.error().display();

    Provider closed = make("local", "http://127.0.0.1:1", std::nullopt);
    auto refused = closed.complete(kRendered);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("network error: local: ")) << refused.error().display();
}

TEST(ChatExchange, TheKeyNeverLeavesForAnotherServerOrIntoAnErrorText) {
    AiServer fake;
    AiServer elsewhere;

    // A key with a line break would add a header of the key's own making: nothing is sent.
    Provider crlf = make("anthropic", fake.url(), std::string("sk-1\r\nX-Evil: 1"));
    auto refused = crlf.complete(kRendered);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("network error: anthropic: ")) << refused.error().display();
    EXPECT_EQ(refused.error().display().find("sk-1"), std::string::npos);
    const auto* network = refused.error().get_if<kavrin_core::error::Network>();
    ASSERT_TRUE(network);
    EXPECT_EQ(network->fault, kavrin_core::error::NetFault::BadHeader) << "told apart from a server out of reach";
    EXPECT_EQ(fake.request_count(), 0u);

    // Pasted with a line feed or spaces around it, the key is sent without them.
    fake.expect_key("sk-0");
    for (const char* pasted : {"sk-0\n", "\tsk-0 \r\n"}) {
        Provider trimmed = make("anthropic", fake.url(), std::string(pasted));
        auto sent = trimmed.complete(kRendered);
        EXPECT_TRUE(sent) << sent.error().display();
    }
    EXPECT_EQ(fake.request_count(), 2u);
    fake.expect_key(std::nullopt);

    // The same server: followed, the key and body sent again.
    fake.push({307, "", "text/plain", {}, "/moved/v1/messages"});
    fake.expect_key("sk-2");
    Provider p = make("anthropic", fake.url(), std::string("sk-2"));
    auto followed = p.complete(kRendered);
    ASSERT_TRUE(followed) << followed.error().display();
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].path, "/moved/v1/messages");
    EXPECT_EQ(seen[3].header("x-api-key"), "sk-2");
    EXPECT_EQ(seen[3].body, seen[2].body);

    // Another server: refused before anything reaches it.
    fake.push({307, "", "text/plain", {}, elsewhere.url("/v1/messages")});
    auto away = p.complete(kRendered);
    ASSERT_FALSE(away);
    EXPECT_TRUE(away.error().display().starts_with("network error: anthropic: redirect to another server refused"))
        << away.error().display();
    ASSERT_TRUE(away.error().is<error::Network>());
    EXPECT_EQ(away.error().get_if<error::Network>()->fault, error::NetFault::RedirectRefused) << "told apart from offline";
    EXPECT_EQ(elsewhere.request_count(), 0u);

    // A server that echoes the key has it masked.
    fake.push({401, R"({"error":{"message":"invalid key sk-2 given; sk-2 is revoked"}})"});
    auto echoed = p.complete(kRendered);
    ASSERT_FALSE(echoed);
    EXPECT_EQ(echoed.error().display(), "network error: anthropic: HTTP 401: invalid key *** given; *** is revoked");
}

namespace {

using namespace std::chrono_literals;

// A server that takes the request and then sends nothing, noting whether the client hung up.
struct SilentServer {
    std::atomic<bool> hung_up{false};
    kavrin_test::RawPeer peer{[this](kavrin_test::RawConnection& c) {
        c.read_request();
        if (c.wait_closed(20s)) hung_up = true;
    }};
};

}  // namespace

// A model that never answers: Cancel ends the request within a second and closes the
// connection; with no Cancel the stall limit ends it, as a stall the interface can word.
TEST(ChatExchange, ASilentServerEndsOnCancelOrAtTheStallLimit) {
    {
        SilentServer server;
        Provider p = make("local", server.peer.url(), std::nullopt);
        job::CancelToken cancel;
        p.cancel = cancel;
        std::optional<Result<std::string>> out;
        std::atomic<bool> ended{false};
        std::thread asking([&] {
            out = p.complete(kRendered);
            ended = true;
        });
        std::this_thread::sleep_for(300ms);  // the request is waiting on the silent server
        EXPECT_FALSE(ended);
        const auto cancelled_at = std::chrono::steady_clock::now();
        cancel.cancel();
        asking.join();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
        ASSERT_TRUE(out && !*out);
        EXPECT_TRUE(out->error().is<error::Cancelled>()) << out->error().debug();
        EXPECT_TRUE(server.peer.wait_finished(1, 2000ms));
        EXPECT_TRUE(server.hung_up) << "the connection stays open after Cancel";
    }
    {
        SilentServer server;
        Provider p = make("local", server.peer.url(), std::nullopt);
        p.stall_limit = 1s;
        const auto started = std::chrono::steady_clock::now();
        auto out = p.complete(kRendered);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the library averages its speed over a few seconds";
        ASSERT_FALSE(out);
        const auto* network = out.error().get_if<error::Network>();
        ASSERT_TRUE(network) << out.error().debug();
        EXPECT_EQ(network->fault, error::NetFault::Stalled);
    }
}

// An answer that has begun but drips a few bytes a second ends at the rate floor as too slow,
// its connection closed; one that comes at once after a long think is not cut.
TEST(ChatExchange, ADrippingAnswerEndsAsTooSlow) {
    std::atomic<bool> hung_up{false};
    kavrin_test::RawPeer drip([&](kavrin_test::RawConnection& c) {
        c.read_request();
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{")) return;
        for (int i = 0; i < 400; ++i) {
            if (!c.pause(50ms) || !c.send(" ")) {
                hung_up = true;
                return;
            }
        }
    });
    Provider p = make("local", drip.url(), std::nullopt);
    p.rate_window = 500ms;
    const auto started = std::chrono::steady_clock::now();
    auto out = p.complete(kRendered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(out);
    const auto* network = out.error().get_if<error::Network>();
    ASSERT_TRUE(network) << out.error().debug();
    EXPECT_EQ(network->fault, error::NetFault::TooSlow) << network->text;
    EXPECT_TRUE(drip.wait_finished(1, 5000ms));
    EXPECT_TRUE(hung_up);

    kavrin_test::RawPeer thinker([&](kavrin_test::RawConnection& c) {
        c.read_request();
        if (!c.pause(700ms)) return;
        const std::string body = R"({"choices":[{"message":{"content":"Salom"}}]})";
        c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
        c.wait_closed(2000ms);
    });
    Provider q = make("local", thinker.url(), std::nullopt);
    q.rate_window = 500ms;
    auto answered = q.complete(kRendered);
    ASSERT_TRUE(answered) << answered.error().display();
    EXPECT_EQ(*answered, "Salom");
}

// An answer that is not what the service speaks is shown as one line of at most 300
// characters, however much came: a 15 MB text, and an error page of many lines.
TEST(ChatExchange, AnAnswerThatIsNotJsonKeepsOneShortLineOfIt) {
    std::string page = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n";
    for (int i = 0; i < 6; ++i) page += "<center><h1>502 Bad Gateway</h1></center>\r\n";
    page += "</body>\r\n</html>\r\n";
    std::string huge;
    while (huge.size() < (15u << 20)) huge += "Ошибка шлюза. Gateway error.\n";
    struct Case {
        std::string_view name;
        AiServer::Answer answer;
        long status;
        error::NetFault fault;
    };
    const Case cases[] = {
        {"15 MB of text", {200, huge, "text/plain"}, 0, error::NetFault::Damaged},
        {"a 502 page", {502, page, "text/html"}, 502, error::NetFault::Unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiServer fake;
        fake.push(c.answer);
        Provider p = make("local", fake.url(), std::nullopt);
        auto out = p.complete(kRendered);
        ASSERT_FALSE(out);
        const auto* network = out.error().get_if<error::Network>();
        ASSERT_TRUE(network) << out.error().debug().substr(0, 500);
        EXPECT_EQ(network->status, c.status);
        EXPECT_EQ(network->fault, c.fault);
        EXPECT_FALSE(network->message.empty());
        EXPECT_LE(utf8::count(network->message), error::kServiceWords + 1) << "the words and the ellipsis";
        EXPECT_LT(out.error().display().size(), 2000u);
        EXPECT_EQ(network->message.find_first_of("\r\n"), std::string::npos) << network->message;
    }
}
