// A loopback stand-in for the account service: the five Connect methods (recorded, with
// scripted answers before the defaults), the desktop login page that sends the browser back
// to the program's callback, the code exchange with its PKCE, port and one-use checks, and
// an avatar picture. Tokens it issues are "x.<base64url {"exp":N}>.sig".
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_server.h"

namespace kavrin_test {

class AccountServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::optional<std::string> location;  // a redirect there
    };

    AccountServer();
    // Stops serving before the members its handlers use go away.
    ~AccountServer() { server_.stop(); }
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    std::string url(std::string_view path = "") const { return server_.url(path); }
    int port() const { return server_.port(); }

    // An answer for the next call whose path ends with `method`.
    void push(std::string_view method, Answer answer);
    // The login page denies access instead of giving a code.
    void set_deny(bool deny);
    // The expiry of the access tokens issued from now on.
    void set_token_exp(uint64_t exp);
    void set_avatar(std::string bytes);
    // Holds each code exchange this long before answering.
    void set_exchange_delay(std::chrono::milliseconds delay);

    static std::string token(uint64_t exp);

    // Every request that arrived, without bodies.
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // The recorded calls (bodies included) whose path ends with `method`.
    std::vector<RecordedRequest> calls(std::string_view method) const;
    // Code exchanges that passed every check.
    int accepted_exchanges() const;

private:
    void connect_call(const httplib::Request& req, httplib::Response& res);
    void login_page(const httplib::Request& req, httplib::Response& res);
    std::optional<Answer> scripted(std::string_view path);
    Answer exchange(const std::string& body);

    struct Grant {
        std::string challenge;
        int port = 0;
    };

    FakeServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Answer>, std::less<>> script_;
    std::map<std::string, Grant> grants_;
    bool deny_ = false;
    uint64_t exp_ = 4102444800;  // 2100-01-01
    int issued_ = 0;
    int accepted_ = 0;
    std::string avatar_;
    std::vector<RecordedRequest> seen_;
    std::chrono::milliseconds exchange_delay_{0};
};

// A stand-in browser: opens the address, follows the redirect to the callback and reads the
// page there. Gives the final status and body, or the status 0 when a step failed.
struct BrowserVisit {
    int status = 0;
    std::string body;
};
BrowserVisit browse(const std::string& address);

}  // namespace kavrin_test
