// A loopback stand-in for the two AI chat dialects: the Messages API
// ("POST …/v1/messages", checking "x-api-key" and "anthropic-version") and chat
// completions ("POST …/chat/completions", optional Bearer key). It records every
// request byte for byte and answers with the scripted status, body, delay or
// redirect, or else with the current answer text in the dialect's success shape.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fakes/fake_server.h"

namespace kavrin_test {

class AiServer {
public:
    // One scripted answer. With `location` set the answer is a redirect there.
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
        std::chrono::milliseconds delay{0};
        std::optional<std::string> location;
    };

    AiServer();
    // Stops serving before the members its handlers use go away.
    ~AiServer() { server_.stop(); }
    AiServer(const AiServer&) = delete;
    AiServer& operator=(const AiServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const { return server_.url(path); }

    // The key the requests must carry; a request without it gets the dialect's 401.
    void expect_key(std::optional<std::string> key);
    // The text of success answers.
    void set_text(std::string text);
    // Answers used in order, one per request, before the success answers resume.
    void push(Answer answer);

    // Success bodies of the two dialects.
    static std::string messages_body(std::string_view text);
    static std::string completions_body(std::string_view text);

    // Every request that reached a handler, body included, in arrival order.
    std::vector<RecordedRequest> requests() const;
    size_t request_count() const;

private:
    void answer(const httplib::Request& req, httplib::Response& res, bool messages_api);

    FakeServer server_;
    mutable std::mutex mutex_;
    std::optional<std::string> key_;
    std::string text_ = "Hello";
    std::deque<Answer> script_;
    std::vector<RecordedRequest> seen_;
};

}  // namespace kavrin_test
