/*
 * Turns the account service's JSON answers into plain structs. Each read overload binds keys to
 * members of out through json::Field entries and leaves the parsing to json::record; nested and
 * optional records come back into these overloads through field. Usage differs in shape: its
 * meters sit under keys not known in advance, so read_meters walks that object itself.
 */
#include "core/account/records.h"

#include <algorithm>

namespace kavrin_core::account {

using json::field;

float UsageInfo::fraction() const {
    // Tested first, so a zero limit is never divided by and a negative one, which means no limit,
    // gives 0.
    if (limit <= 0) return 0.0f;
    const float share = static_cast<float>(used) / static_cast<float>(limit);
    // Use above the limit is cut off: 250 of 200 gives 1.25 and returns 1.
    return std::clamp(share, 0.0f, 1.0f);
}

Result<void> read(json::Reader& r, User& out) {
    // The order of the entries matters as well as their keys: json::record also takes an array
    // holding the values in this order.
    const json::Field fields[] = {
        field("id", out.id),         field("name", out.name),   field("surname", out.surname),
        field("email", out.email),   field("avatar", out.avatar), field("phone", out.phone),
        field("role", out.role),     field("telegramUsername", out.telegram_username),
        field("createdAt", out.created_at),
    };
    return json::record(r, "struct User", fields);
}

Result<void> read(json::Reader& r, Details& out) {
    const json::Field fields[] = {
        field("user", out.user), field("roles", out.roles), field("hasSubscription", out.has_subscription)};
    return json::record(r, "struct Details", fields);
}

Result<void> read(json::Reader& r, Subscription& out) {
    const json::Field fields[] = {
        field("status", out.status),        field("subscriptionPeriod", out.subscription_period),
        field("startsAt", out.starts_at),   field("expiresAt", out.expires_at),
        field("autoRenew", out.auto_renew),
    };
    return json::record(r, "struct Subscription", fields);
}

Result<void> read(json::Reader& r, Tariff& out) {
    const json::Field fields[] = {
        field("title", out.title),
        field("description", out.description),
        field("features", out.features),
        field("translationLimit", out.translation_limit),
        field("aiCharacterLimit", out.ai_character_limit),
    };
    return json::record(r, "struct Tariff", fields);
}

Result<void> read(json::Reader& r, Plans& out) {
    const json::Field fields[] = {
        field("subscription", out.subscription), field("plan", out.plan),
        field("isOnFreePlan", out.is_on_free_plan), field("canTranslate", out.can_translate),
        field("canUseAi", out.can_use_ai),       field("hasApiAccess", out.has_api_access),
    };
    return json::record(r, "struct Plans", fields);
}

Result<void> read(json::Reader& r, UsageInfo& out) {
    const json::Field fields[] = {
        field("limit", out.limit), field("used", out.used), field("remaining", out.remaining)};
    return json::record(r, "struct UsageInfo", fields);
}

namespace {

// Kinds are free text; a kind given twice keeps its later meter.
Result<void> read_meters(json::Reader& r, std::map<std::string, UsageInfo>& out) {
    if (KV_TRY(r.peek()) != json::Kind::Object) return fail(r.type_error("a map"));
    KV_CHECK(r.begin_object());
    out.clear();
    // next_key needs this flag from one call to the next, so it must live outside the loop.
    bool first = true;
    for (;;) {
        auto kind = KV_TRY(r.next_key(first));
        if (!kind) return {};
        // A fresh meter for each kind, so no value carries over from the one before.
        UsageInfo meter;
        KV_CHECK(read(r, meter));
        out.insert_or_assign(std::move(*kind), meter);
    }
}

}  // namespace

Result<void> read(json::Reader& r, Usage& out) {
    const json::Field fields[] = {{"usage", [&out](json::Reader& rr) { return read_meters(rr, out.usage); }}};
    return json::record(r, "struct Usage", fields);
}

}  // namespace kavrin_core::account
