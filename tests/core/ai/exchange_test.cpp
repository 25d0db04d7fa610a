// One chat request against the fake provider: the bytes sent and how every answer
// shape is read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/ai/provider.h"
#include "tests/core/ai/support.h"
#include "tests/fakes/ai_server.h"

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
         "ai provider error: anthropic: HTTP 401: invalid x-api-key"},
        {"429 error object", "openai_compatible", {429, R"({"error":{"message":"Rate limit reached","type":"x"}})"},
         "ai provider error: openai_compatible: HTTP 429: Rate limit reached"},
        {"404 detail", "local", {404, R"({"detail":"Not Found"})"}, "ai provider error: local: HTTP 404: Not Found"},
        {"500 html", "local", {500, html, "text/html"}, "ai provider error: local: HTTP 500: " + html},
        {"200 with error string", "openai_compatible",
         {200, R"({"error":"quota exceeded","choices":[{"message":{"content":"hi"}}]})"},
         "ai provider error: openai_compatible: quota exceeded"},
        {"200 with null error and message", "local",
         {200, R"({"error":null,"message":"overloaded","choices":[{"message":{"content":"hi"}}]})"},
         "ai provider error: local: overloaded"},
        {"200 with top-level message", "local",
         {200, R"({"message":"note","choices":[{"message":{"content":" hi "}}]})"}, "hi", true},
        {"null content", "local", {200, null_content}, "ai provider error: local: unexpected response: " + null_content},
        {"empty choices", "openai_compatible", {200, R"({"choices":[]})"},
         R"(ai provider error: openai_compatible: unexpected response: {"choices":[]})"},
        {"empty body", "local", {200, ""}, "ai provider error: local: unexpected response: "},
        {"no choices", "local", {200, R"({"id":1})"}, R"(ai provider error: local: unexpected response: {"id":1})"},
        {"anthropic non-text only", "anthropic", {200, R"({"content":[{"type":"tool_use","id":"x"}]})"}, "", true},
        {"anthropic parts joined", "anthropic",
         {200, R"({"content":[{"type":"text","text":"\n  Hel"},{"type":"image"},{"type":"text","text":"lo\n"}]})"},
         "Hello", true},
        {"invalid utf-8 replaced", "local", {500, "bad \xC3\x28 byte", "text/plain"},
         "ai provider error: local: HTTP 500: bad \xEF\xBF\xBD( byte"},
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
            EXPECT_TRUE(answer.error().is<error::AiProvider>());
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
    EXPECT_TRUE(nested.error().display().starts_with("ai provider error: local: unexpected response: [[[["));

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
    EXPECT_TRUE(no_address.error().display().starts_with("ai provider error: openai_compatible: "))
        << no_address.error().display();

    Provider closed = make("local", "http://127.0.0.1:1", std::nullopt);
    auto refused = closed.complete(kRendered);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("ai provider error: local: ")) << refused.error().display();
}

TEST(ChatExchange, TheKeyNeverLeavesForAnotherServerOrIntoAnErrorText) {
    AiServer fake;
    AiServer elsewhere;

    // A key with a line break would add a header of the key's own making: nothing is sent.
    Provider crlf = make("anthropic", fake.url(), std::string("sk-1\r\nX-Evil: 1"));
    auto refused = crlf.complete(kRendered);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("ai provider error: anthropic: ")) << refused.error().display();
    EXPECT_EQ(refused.error().display().find("sk-1"), std::string::npos);
    EXPECT_EQ(fake.request_count(), 0u);

    // The same server: followed, the key and body sent again.
    fake.push({307, "", "text/plain", {}, "/moved/v1/messages"});
    fake.expect_key("sk-2");
    Provider p = make("anthropic", fake.url(), std::string("sk-2"));
    auto followed = p.complete(kRendered);
    ASSERT_TRUE(followed) << followed.error().display();
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/moved/v1/messages");
    EXPECT_EQ(seen[1].header("x-api-key"), "sk-2");
    EXPECT_EQ(seen[1].body, seen[0].body);

    // Another server: refused before anything reaches it.
    fake.push({307, "", "text/plain", {}, elsewhere.url("/v1/messages")});
    auto away = p.complete(kRendered);
    ASSERT_FALSE(away);
    EXPECT_TRUE(away.error().display().starts_with("ai provider error: anthropic: redirect to another server refused"))
        << away.error().display();
    EXPECT_EQ(elsewhere.request_count(), 0u);

    // A server that echoes the key has it masked.
    fake.push({401, R"({"error":{"message":"invalid key sk-2 given; sk-2 is revoked"}})"});
    auto echoed = p.complete(kRendered);
    ASSERT_FALSE(echoed);
    EXPECT_EQ(echoed.error().display(), "ai provider error: anthropic: HTTP 401: invalid key *** given; *** is revoked");
}
