/*
 * Answers a POST to any path with an upper-cased copy of the text it asks for, or with what a
 * test's own functions decide. A request is counted, parsed and recorded, and the functions are
 * copied under mutex_; the wait and the answer then happen with the lock released, so slow
 * requests do not hold up the others. Setters and record getters take the same lock, so a test may
 * use them while requests are being served.
 */
#include "tests/fakes/translate_server.h"

#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <thread>

namespace kavrin_test {

namespace {

// Enough workers that a benchmark with 16 requests in flight never queues.
constexpr size_t WORKERS = 48;

// Parsing without exceptions turns bad JSON into a value that is not an object, so it gives an Ask
// of empty strings. A member that is absent or not a string is empty too: {"body": {"text": "Hi",
// "lang_to": 5}} gives only the text.
TranslateServer::Ask read_ask(const std::string& body) {
    TranslateServer::Ask ask;
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object() || !doc.contains("body") || !doc["body"].is_object()) return ask;
    const auto& inner = doc["body"];
    const auto member = [&](const char* key) {
        return inner.contains(key) && inner[key].is_string() ? inner[key].get<std::string>() : std::string();
    };
    ask.text = member("text");
    ask.lang_from = member("lang_from");
    ask.lang_to = member("lang_to");
    ask.result_case = member("resultCase");
    return ask;
}

}  // namespace

TranslateServer::TranslateServer(std::chrono::seconds life_limit) : server_(life_limit) {
    server_.server().new_task_queue = [] { return new httplib::ThreadPool(WORKERS); };
    // Like a real service: answers leave at once and connections are reused.
    server_.server().set_tcp_nodelay(true);
    server_.server().set_keep_alive_max_count(10000);
    // The library listens with a backlog of 5, so a burst of new connections
    // would wait for SYN retries; remember the socket to raise it below.
    server_.server().set_socket_options([this](socket_t sock) {
        // Setting a callback replaces the library's own, so its defaults are applied here by hand.
        httplib::default_socket_options(sock);
        listen_socket_ = sock;
    });
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const int now = ++in_flight_;
        int seen = peak_.load();
        // A failed exchange reloads `seen`. With now 5 and seen 3, another thread storing 6 makes
        // the exchange fail, and the loop ends because 5 is no longer a new peak.
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {}

        const Ask ask = read_ask(req.body);
        std::function<std::chrono::milliseconds(const Ask&)> delay;
        std::function<std::optional<Answer>(const Ask&)> answer_fn;
        {
            std::lock_guard lock(mutex_);
            // Both lists grow under one lock, so the same index in each means the same request.
            texts_.push_back(ask.text);
            bodies_.push_back(req.body);
            delay = delay_;
            answer_fn = answer_;
        }
        if (delay) std::this_thread::sleep_for(delay(ask));
        std::optional<Answer> answer;
        if (answer_fn) answer = answer_fn(ask);
        if (!answer) answer = Answer{200, result_body(transform(ask.text)), "application/json"};
        res.status = answer->status;
        res.set_content(answer->body, answer->content_type.c_str());
        --in_flight_;
    });
    server_.start();
    if (listen_socket_ >= 0) ::listen(listen_socket_, 256);  // a listening socket takes a new backlog
}

std::string TranslateServer::transform(std::string_view text) {
    std::string out(text);
    bool in_tag = false;
    for (char& c : out) {
        // '<' sets the flag before the letter test and '>' clears it after, so "<b>Hi</b>" becomes
        // "<b>HI</b>"; after a '<' that is never closed the rest stays as it is.
        if (c == '<') in_tag = true;
        if (!in_tag && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '>') in_tag = false;
    }
    return out;
}

std::string TranslateServer::result_body(std::string_view text) {
    // With the default handler dump() throws on invalid UTF-8; this one writes a replacement
    // character instead.
    return nlohmann::json{{"result", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TranslateServer::set_delay(std::chrono::milliseconds delay) {
    set_delay([delay](const Ask&) { return delay; });
}

void TranslateServer::set_delay(std::function<std::chrono::milliseconds(const Ask&)> delay) {
    std::lock_guard lock(mutex_);
    delay_ = std::move(delay);
}

void TranslateServer::set_answer(std::function<std::optional<Answer>(const Ask&)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::vector<std::string> TranslateServer::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

std::vector<std::string> TranslateServer::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

}  // namespace kavrin_test
