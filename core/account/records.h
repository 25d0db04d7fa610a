// The account service's answers about the signed-in user: details, current plans and usage.
// Read only, never stored or sent; shown on the profile screen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/account/json_reader.h"

namespace kavrin_core::account {

struct User {
    int64_t id = 0;
    std::string name;
    std::string surname;
    std::string email;
    std::string avatar;  // address of the user's picture
    std::string phone;
    std::string role;
    std::string telegram_username;
    std::string created_at;
    bool operator==(const User&) const = default;
};

struct Details {
    User user;
    std::string roles;
    bool has_subscription = false;
    bool operator==(const Details&) const = default;
};

struct Subscription {
    std::string status;
    std::string subscription_period;
    std::optional<std::string> starts_at;
    std::optional<std::string> expires_at;
    bool auto_renew = false;
    bool operator==(const Subscription&) const = default;
};

struct Tariff {
    std::string title;
    std::string description;
    std::vector<std::string> features;
    std::optional<int64_t> translation_limit;
    std::optional<int64_t> ai_character_limit;
    bool operator==(const Tariff&) const = default;
};

struct Plans {
    std::optional<Subscription> subscription;
    std::optional<Tariff> plan;
    bool is_on_free_plan = false;
    bool can_translate = false;
    bool can_use_ai = false;
    bool has_api_access = false;
    bool operator==(const Plans&) const = default;
};

struct UsageInfo {
    int64_t limit = 0;  // negative: no limit
    int64_t used = 0;
    int64_t remaining = 0;
    bool operator==(const UsageInfo&) const = default;

    // The share of the allowance used, 0 to 1; 0 for a meter without a positive limit.
    float fraction() const;
};

struct Usage {
    std::map<std::string, UsageInfo> usage;  // by kind, in byte order
    bool operator==(const Usage&) const = default;
};

// One profile sync's answers; made only when all three calls succeeded.
struct Profile {
    Details details;
    Plans plans;
    Usage usage;
    bool operator==(const Profile&) const = default;
};

Result<void> read(json::Reader& r, User& out);
Result<void> read(json::Reader& r, Details& out);
Result<void> read(json::Reader& r, Subscription& out);
Result<void> read(json::Reader& r, Tariff& out);
Result<void> read(json::Reader& r, Plans& out);
Result<void> read(json::Reader& r, UsageInfo& out);
Result<void> read(json::Reader& r, Usage& out);

}  // namespace kavrin_core::account

namespace kavrin_core::account {
using json::int64;
using json::optional_int64;
}  // namespace kavrin_core::account
