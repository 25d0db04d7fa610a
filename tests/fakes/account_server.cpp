/*
 * Plays the account service and the user's browser for sign-in tests over local HTTP. browse opens
 * the login address, where login_page stores a grant under a fresh code and redirects to the
 * client's callback; the client then posts that code, and exchange checks it against the grant
 * before issuing tokens. Other POST calls get canned replies, unless a test queued its own answer
 * with push. Handlers and test code share the scripts, grants, counters and recorded requests, so
 * access to them goes through mutex_.
 */
#include "tests/fakes/account_server.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "core/account/pkce.h"
#include "core/account/random_token.h"

namespace kavrin_test {

namespace {

// connect_call compares these with the end of the request path, after a slash.
constexpr std::string_view kMethods[] = {
    "kavrin.auth.v1.AuthService/GetDetails", "kavrin.billing.v1.BillingService/GetCurrentPlans",
    "kavrin.documents.v1.DocumentsService/GetUsage", "kavrin.auth.v1.AuthService/Refresh",
    "kavrin.auth.v1.AuthService/ExchangeDesktopCode"};

std::string error_body(std::string_view code, std::string_view message) {
    return nlohmann::json{{"code", code}, {"message", message}}.dump();
}

}  // namespace

// Routes are registered before the server starts. The handlers capture this, so the object must
// stay in place while the server runs.
AccountServer::AccountServer() {
    auto& s = server_.server();
    s.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { connect_call(req, res); });
    s.Get(R"(/[a-z]+/desktop-login)", [this](const httplib::Request& req, httplib::Response& res) { login_page(req, res); });
    s.Get("/avatar.png", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        res.set_content(avatar_, "image/png");
    });
    server_.start();
}

std::string AccountServer::token(uint64_t exp) {
    // Three parts joined by dots, of which only the middle one carries data, the expiry as
    // base64url JSON. connect_call checks for the leading "x.", so the two must change together.
    const std::string payload = "{\"exp\":" + std::to_string(exp) + "}";
    return "x." +
           kavrin_core::account::base64url(
               std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size())) +
           ".sig";
}

// Answers for one method are served in the order pushed, each once; after that the built-in reply
// returns. The method may be just the end of a path, such as "Refresh".
void AccountServer::push(std::string_view method, Answer answer) {
    std::lock_guard lock(mutex_);
    script_[std::string(method)].push_back(std::move(answer));
}

void AccountServer::set_deny(bool deny) {
    std::lock_guard lock(mutex_);
    deny_ = deny;
}

void AccountServer::set_token_exp(uint64_t exp) {
    std::lock_guard lock(mutex_);
    exp_ = exp;
}

void AccountServer::set_avatar(std::string bytes) {
    std::lock_guard lock(mutex_);
    avatar_ = std::move(bytes);
}

void AccountServer::set_exchange_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    exchange_delay_ = delay;
}

// Returns copies taken under the lock, so the caller can read them while new requests arrive.
// Matching is by the end of the path.
std::vector<RecordedRequest> AccountServer::calls(std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (auto& r : seen_)
        if (std::string_view(r.path).ends_with(method)) out.push_back(r);
    return out;
}

int AccountServer::accepted_exchanges() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::optional<AccountServer::Answer> AccountServer::scripted(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (auto& [method, answers] : script_) {
        // A matching method whose queue has run empty is passed over, so the caller falls back to
        // the built-in reply.
        if (path.ends_with(method) && !answers.empty()) {
            Answer a = std::move(answers.front());
            answers.pop_front();
            return a;
        }
    }
    return std::nullopt;
}

void AccountServer::connect_call(const httplib::Request& req, httplib::Response& res) {
    {
        // The request is recorded before it is answered, so refused calls show up in calls too.
        // The lock ends with this block because scripted, exchange and the refresh branch take
        // mutex_ again.
        std::lock_guard lock(mutex_);
        seen_.push_back(RecordedRequest{req.method, req.path, {}, req.body, req.headers});
    }
    std::string_view method;
    for (std::string_view m : kMethods)
        if (std::string_view(req.path).ends_with("/" + std::string(m))) method = m;
    // Stays the reply for unknown methods, whose branch below is empty. The order matters:
    // scripted answers win over everything, and exchange and refresh come before the bearer check
    // because they are answered without one.
    Answer answer{404, error_body("not_found", "no such method"), std::nullopt};
    if (auto s = scripted(req.path)) {
        answer = std::move(*s);
    } else if (method.empty()) {
    } else if (method.ends_with("ExchangeDesktopCode")) {
        answer = exchange(req.body);
    } else if (method.ends_with("Refresh")) {
        std::lock_guard lock(mutex_);
        answer = {200, nlohmann::json{{"token", token(exp_)}, {"refreshToken", "r-" + std::to_string(++issued_)}}.dump(), {}};
    } else if (!req.get_header_value("Authorization").starts_with("Bearer x.")) {
        answer = {401, error_body("unauthenticated", ""), {}};
    } else if (method.ends_with("GetDetails")) {
        answer = {200,
                  nlohmann::json{{"user",
                                  {{"id", 7}, {"name", "Ada"}, {"surname", "Lovelace"}, {"email", "ada@example.com"},
                                   {"avatar", url("/avatar.png")}}},
                                 {"roles", "user"}}
                      .dump(),
                  {}};
    } else if (method.ends_with("GetCurrentPlans")) {
        answer = {200, R"({"isOnFreePlan":true,"plan":{"title":"Free"}})", {}};
    } else {
        // Reached by whatever is left in kMethods, now only GetUsage. A method added there without
        // its own branch would get this reply.
        answer = {200, R"({"usage":{"referat":{"limit":10,"used":4,"remaining":6}}})", {}};
    }
    // Only a scripted answer can carry a location; it is sent as a redirect and its body is left
    // out.
    if (answer.location) {
        res.status = answer.status;
        res.set_header("Location", *answer.location);
        return;
    }
    res.status = answer.status;
    res.set_content(answer.body, "application/json");
}

AccountServer::Answer AccountServer::exchange(const std::string& body) {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the sleep happens without the lock, and other calls are still
        // answered during the delay.
        delay = exchange_delay_;
    }
    std::this_thread::sleep_for(delay);
    // With exceptions turned off, malformed JSON gives a discarded value, which fails is_object
    // and ends in the 400 below.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("code") || !j["code"].is_string() || !j.contains("codeVerifier") ||
        !j["codeVerifier"].is_string() || !j.contains("redirectPort") || !j["redirectPort"].is_number_integer())
        return {400, error_body("invalid_argument", "bad exchange body"), {}};
    std::lock_guard lock(mutex_);
    auto grant = grants_.find(j["code"].get<std::string>());
    if (grant == grants_.end()) return {400, error_body("invalid_argument", "unknown or used code"), {}};
    // Copied because erasing the entry invalidates the iterator. The erase comes before the
    // verifier and port checks, so a failed attempt uses up the code as well.
    const Grant g = grant->second;
    grants_.erase(grant);  // each code is good once
    if (kavrin_core::account::Pkce::challenge_for(j["codeVerifier"].get<std::string>()) != g.challenge)
        return {400, error_body("invalid_argument", "verifier does not match"), {}};
    if (j["redirectPort"].get<int>() != g.port) return {400, error_body("invalid_argument", "port does not match"), {}};
    ++accepted_;
    // issued_ is shared with the refresh branch, so refresh tokens stay distinct: "r-1" from an
    // exchange is followed by "r-2" from a refresh.
    const nlohmann::json data{{"token", token(exp_)},      {"refreshToken", "r-" + std::to_string(++issued_)},
                              {"name", "Ada"},             {"surname", "Lovelace"},
                              {"userId", "7"},             {"email", "ada@example.com"},
                              {"role", "user"},            {"hasSubscription", false}};
    return {200, nlohmann::json{{"data", data}}.dump(), {}};
}

void AccountServer::login_page(const httplib::Request& req, httplib::Response& res) {
    const int port = std::atoi(req.get_param_value("port").c_str());
    const std::string state = req.get_param_value("state");
    std::string target = "http://127.0.0.1:" + std::to_string(port) + "/callback?";
    std::lock_guard lock(mutex_);
    // A denial stores no grant, but still returns the state so that the client can match the
    // callback to its request.
    if (deny_) {
        target += "error=access_denied&state=" + state;
    } else {
        const std::string code = kavrin_core::account::random_token(16).value_or("code");
        // The challenge and port are kept for exchange, which compares them with the posted
        // verifier and port.
        grants_[code] = Grant{req.get_param_value("challenge"), port};
        target += "code=" + code + "&state=" + state;
    }
    res.status = 302;
    res.set_header("Location", target);
}

BrowserVisit browse(const std::string& address) {
    auto split = [](const std::string& url) -> std::pair<std::string, std::string> {
        // The search starts after "://", so the slashes of the scheme are not taken for the start
        // of the path. An address with no path gets "/".
        const size_t slash = url.find('/', url.find("://") + 3);
        if (slash == std::string::npos) return {url, "/"};
        return {url.substr(0, slash), url.substr(slash)};
    };
    auto [host, path] = split(address);
    httplib::Client login(host);
    auto first = login.Get(path);
    // The redirect is followed by hand, since it leads to another host and port. Anything but a
    // 302 with a target gives an empty visit.
    if (!first || first->status != 302 || !first->has_header("Location")) return {};
    auto [callback_host, callback_path] = split(first->get_header_value("Location"));
    httplib::Client callback(callback_host);
    callback.set_read_timeout(std::chrono::seconds(30));
    auto page = callback.Get(callback_path);
    // An empty visit means no reply came; an error status from the callback is returned with its
    // page.
    if (!page) return {};
    return {page->status, page->body};
}

}  // namespace kavrin_test
