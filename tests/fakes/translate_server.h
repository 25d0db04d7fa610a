// A loopback stand-in for the translation service. It records every request
// body byte for byte, answers with a stand-in translation (ASCII letters upper
// cased, inline tags and everything else kept), and can be told to wait before
// answering or to answer with an error of a given form. It counts the requests
// it is handling at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_server.h"

namespace kavrin_test {

class TranslateServer {
public:
    // One answer: status, body bytes and content type.
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
    };
    // What the fake read from a request body ("text" and the two codes).
    struct Ask {
        std::string text;
        std::string lang_from;
        std::string lang_to;
        std::string result_case;
    };

    // It stops serving after `life_limit` (a benchmark may need longer than a test).
    explicit TranslateServer(std::chrono::seconds life_limit = std::chrono::seconds(600));
    // Stops serving before the members its handlers use go away.
    ~TranslateServer() { server_.stop(); }
    TranslateServer(const TranslateServer&) = delete;
    TranslateServer& operator=(const TranslateServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string base_url() const { return server_.url(); }

    // The stand-in translation: ASCII letters upper cased outside '<…>' runs.
    static std::string transform(std::string_view text);
    // {"result": <text>} as the service writes it.
    static std::string result_body(std::string_view text);

    // Time to wait before answering, per request (by the text it asked for).
    void set_delay(std::chrono::milliseconds delay);
    void set_delay(std::function<std::chrono::milliseconds(const Ask&)> delay);
    // An answer of its own for the requests it returns one for; the others
    // get the stand-in translation.
    void set_answer(std::function<std::optional<Answer>(const Ask&)> answer);

    // Every request body received, in arrival order, exactly as sent.
    std::vector<std::string> bodies() const;
    // Method, path, query and headers of every request (their bodies are in bodies()).
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    size_t request_count() const { return server_.request_count(); }
    // Texts in the order their requests arrived.
    std::vector<std::string> texts() const;
    // The most requests it was handling at the same moment.
    int peak_in_flight() const { return peak_.load(); }

private:
    FakeServer server_;
    int listen_socket_ = -1;
    mutable std::mutex mutex_;
    std::function<std::chrono::milliseconds(const Ask&)> delay_;
    std::function<std::optional<Answer>(const Ask&)> answer_;
    std::vector<std::string> texts_;
    std::vector<std::string> bodies_;
    std::atomic<int> in_flight_{0};
    std::atomic<int> peak_{0};
};

}  // namespace kavrin_test
