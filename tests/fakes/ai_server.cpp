/*
 * Serves both chat dialects through one handler, answer(), told apart by a flag that each route
 * passes in. Each request is logged under the mutex and takes the front scripted answer, if there
 * is one, along with copies of the key and text. The reply is then built without the lock, so a
 * test can change settings or read the log while an answer is being delayed.
 */
#include "tests/fakes/ai_server.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace kavrin_test {

AiServer::AiServer() {
    // The leading group may match nothing or a prefix, so "/v1/messages" and "/proxy/v1/messages"
    // both land here. Routes are added before start(), when requests begin to arrive.
    server_.server().Post(R"((.*)/v1/messages)", [this](const httplib::Request& req, httplib::Response& res) {
        answer(req, res, true);
    });
    server_.server().Post(R"((.*)/chat/completions)", [this](const httplib::Request& req, httplib::Response& res) {
        answer(req, res, false);
    });
    server_.start();
}

void AiServer::expect_key(std::optional<std::string> key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

void AiServer::set_text(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

void AiServer::push(Answer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

std::string AiServer::messages_body(std::string_view text) {
    // The extra brace level makes "content" an array of one object:
    // {"content":[{"text":"Hello","type":"text"}]}.
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}.dump();
}

std::string AiServer::completions_body(std::string_view text) {
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
}

std::vector<RecordedRequest> AiServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

size_t AiServer::request_count() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

void AiServer::answer(const httplib::Request& req, httplib::Response& res, bool messages_api) {
    std::optional<Answer> scripted;
    std::optional<std::string> key;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(RecordedRequest{req.method, req.path, {}, req.body, req.headers});
        // A scripted answer is used up by whichever request comes next, in either dialect, and
        // goes out without the key or version checks below.
        if (!script_.empty()) {
            scripted = std::move(script_.front());
            script_.pop_front();
        }
        key = key_;
        text = text_;
    }
    if (scripted) {
        std::this_thread::sleep_for(scripted->delay);
        res.status = scripted->status;
        if (scripted->location) res.set_header("Location", *scripted->location);
        res.set_content(scripted->body, scripted->content_type);
        return;
    }
    // An absent header reads as an empty string, so it fails the comparison with a non-empty
    // expected value.
    const auto header = [&](const char* name) { return req.has_header(name) ? req.get_header_value(name) : ""; };
    if (messages_api) {
        // The version header is required even when no key is expected.
        if ((key && header("x-api-key") != *key) || header("anthropic-version") != "2023-06-01") {
            res.status = 401;
            res.set_content(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
                            "application/json");
            return;
        }
        res.set_content(messages_body(text), "application/json");
    } else {
        if (key && header("Authorization") != "Bearer " + *key) {
            res.status = 401;
            res.set_content(R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})",
                            "application/json");
            return;
        }
        res.set_content(completions_body(text), "application/json");
    }
}

}  // namespace kavrin_test
