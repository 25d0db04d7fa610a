/*
 * Tests how the account server's JSON becomes records, and how tolerant that reading is. Missing
 * fields and unknown keys are accepted, integers may come as text, but a wrong type elsewhere
 * fails with a message that gives line and column. Most tests parse a literal and compare the
 * record or the error text; the integer tests work directly on a Reader. Broken UTF-8 and very
 * deep nesting are covered too.
 */
#include "core/account/records.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using namespace kavrin_core::account;

// Gives the error text of a parse, or a fixed phrase if it succeeds, so that an unexpected success
// shows up as a plain string mismatch.
template <class T>
std::string failure(std::string_view text) {
    auto r = json::parse<T>(text);
    if (r) return "no failure";
    return r.error().display();
}

TEST(AccountRecords, EmptyObjectsGiveEmptyRecords) {
    EXPECT_EQ(json::parse<Details>("{}").value(), Details{});
    EXPECT_EQ(json::parse<Plans>(" {} \n").value(), Plans{});
    EXPECT_EQ(json::parse<Usage>("{}").value(), Usage{});
}

TEST(AccountRecords, ReadsEveryFieldAndSkipsUnknownValues) {
    // The id arrives as text and is read as a number. The "extra" array has to be skipped as a
    // whole, nested values included, for the fields after it to be read.
    const auto d = json::parse<Details>(R"({"user":{"id":"42","name":"Ada","surname":"L","email":"a@x","avatar":"http://p/a.png",
        "phone":"1","role":"user","telegramUsername":"ada","createdAt":"2024","extra":[{"a":[null,1.5e3]}]},
        "roles":"admin,user","hasSubscription":true,"other":null})");
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->user.id, 42);
    EXPECT_EQ(d->user.avatar, "http://p/a.png");
    EXPECT_EQ(d->user.created_at, "2024");
    EXPECT_EQ(d->roles, "admin,user");
    EXPECT_TRUE(d->has_subscription);

    // An empty object makes a subscription that is present with default fields, which differs from
    // null, where the optional stays empty. A null limit is likewise kept apart from zero.
    const auto p = json::parse<Plans>(R"({"subscription":{},"plan":{"title":"Pro","features":["a","b"],
        "translationLimit":"-5","aiCharacterLimit":null},"isOnFreePlan":true,"hasApiAccess":true})");
    ASSERT_TRUE(p) << p.error().display();
    ASSERT_TRUE(p->subscription);
    EXPECT_EQ(*p->subscription, Subscription{});
    ASSERT_TRUE(p->plan);
    EXPECT_EQ(p->plan->features, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p->plan->translation_limit, -5);
    EXPECT_EQ(p->plan->ai_character_limit, std::nullopt);
    EXPECT_TRUE(p->is_on_free_plan && p->has_api_access && !p->can_use_ai);

    EXPECT_FALSE(json::parse<Plans>(R"({"subscription":null,"plan":null})")->plan);
    EXPECT_EQ(json::parse<Subscription>(R"({"startsAt":null})")->starts_at, std::nullopt);
}

TEST(AccountRecords, UsageMapIsOrderedAndKeepsTheLaterKind) {
    // Repeated keys in the map are allowed and the later value replaces the earlier one entirely:
    // "x" ends as 7, 0, 0 and keeps nothing of [5,2]. The array form fills limit, used and
    // remaining in that order.
    const auto u = json::parse<Usage>(
        R"({"usage":{"slide":{"limit":-1,"used":3},"referat":{"limit":10,"used":4,"remaining":6},"x":[5,2],"x":[7]}})");
    ASSERT_TRUE(u) << u.error().display();
    ASSERT_EQ(u->usage.size(), 3u);
    EXPECT_EQ(u->usage.begin()->first, "referat");
    // The missing remaining stays 0; it is not worked out from limit and used.
    EXPECT_EQ(u->usage.at("slide"), (UsageInfo{-1, 3, 0}));
    EXPECT_EQ(u->usage.at("x"), (UsageInfo{7, 0, 0}));
    EXPECT_EQ(json::parse<UsageInfo>("[5, 2]").value(), (UsageInfo{5, 2, 0}));
}

TEST(AccountRecords, FailuresNameTheTypeAndThePlace) {
    struct Case { std::string_view name; std::string got; std::string_view want; };
    // For a wrong type the column is that of the value's last character: in {"user":null} the null
    // fills columns 9 to 12. Strings are named only by type, so a token in the wrong place does
    // not end up in an error text. Unlike map keys, a repeated record field is an error.
    for (const Case& c : std::initializer_list<Case>{
             {"null user", failure<Details>(R"({"user":null})"), "invalid type: null, expected struct User at line 1 column 12"},
             {"roles array", failure<Details>(R"({"roles":["a"]})"), "invalid type: sequence, expected a string at line 1 column 14"},
             {"string hides its text", failure<Details>(R"({"hasSubscription":"eyJ.secret"})"),
              "invalid type: string, expected a boolean at line 1 column 31"},
             {"status null", failure<Plans>(R"({"subscription":{"status":null}})"),
              "invalid type: null, expected a string at line 1 column 30"},
             {"features null", failure<Plans>(R"({"plan":{"features":null}})"),
              "invalid type: null, expected a sequence at line 1 column 24"},
             {"feature item null", failure<Plans>(R"({"plan":{"features":["a",null]}})"),
              "invalid type: null, expected a string at line 1 column 29"},
             {"duplicate", failure<Usage>(R"({"usage":{"a":{"limit":1,"limit":2}}})"),
              "duplicate field `limit` at line 1 column 33"},
             {"usage not a map", failure<Usage>(R"({"usage":[]})"), "invalid type: sequence, expected a map at line 1 column 11"},
             {"array form too long", failure<UsageInfo>("[1, 2, 3, 4]"), "trailing characters at line 1 column 10"},
             {"trailing", failure<Details>("{} x"), "trailing characters at line 1 column 4"},
             {"second line", failure<Details>("{\n  \"roles\": 5\n}"), "invalid type: number, expected a string at line 2 column 12"},
             {"empty body", failure<Usage>(""), "EOF while parsing a value at line 1 column 0"},
             {"not json", failure<Usage>("<html>"), "expected value at line 1 column 1"},
             {"top level", failure<Details>("true"), "invalid type: boolean, expected struct Details at line 1 column 4"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(AccountRecords, StringsAreReadWithEveryEscapeAndOnlyAsWellFormedUtf8) {
    const auto d = json::parse<Details>(R"({"user":{"avatar":"https:\/\/p.example\/a.png","name":"\u0410\u0434\u0430 \"A\""}})");
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->user.avatar, "https://p.example/a.png");
    EXPECT_EQ(d->user.name, "Ада \"A\"");

    struct Case { std::string_view name; std::string json; };
    // Bad bytes fail even in keys and in values that are skipped. In the last case the lead byte
    // C3 must be completed by raw bytes, not by what the escape after it produces.
    for (const Case& c : std::initializer_list<Case>{
             {"a field", "{\"user\":{\"name\":\"A\xC3\"}}"},
             {"a skipped value", "{\"extra\":[\"\xFF\"]}"},
             {"a key", "{\"\xE2\x82\":1}"},
             {"an overlong form", "{\"roles\":\"\xC0\xAF\"}"},
             {"a raw byte before an escape", "{\"roles\":\"\xC3\\u00A9\"}"},
         }) {
        SCOPED_TRACE(c.name);
        const std::string got = failure<Details>(c.json);
        EXPECT_TRUE(got.starts_with("invalid unicode code point at line 1")) << got;
    }
}

TEST(AccountRecords, DeepNestingFailsOrSkipsWithoutRecursion) {
    // A reader that called itself for each bracket would need 100000 frames and could exhaust the
    // stack. Left open, the array must fail; closed, it is skipped as an unknown value.
    const std::string deep(100000, '[');
    EXPECT_NE(failure<Details>(R"({"x":)" + deep + "}"), "no failure");
    std::string closed = R"({"x":)" + deep + std::string(100000, ']') + "}";
    EXPECT_TRUE(json::parse<Details>(closed));
    EXPECT_NE(failure<Details>(deep), "no failure");
}

TEST(TolerantInteger, ReadsWholeNumbersOnly) {
    struct Case { std::string_view json; std::optional<int64_t> want; };
    // Text may carry a plus sign or leading zeros, but no spaces or fraction. A number with a
    // fraction or exponent, a value out of range or another type gives no value instead of an
    // error. A bare -0 gives none either, while the quoted one is 0.
    for (const Case& c : std::initializer_list<Case>{
             {"42", 42}, {"\"42\"", 42}, {"\"+42\"", 42}, {"\"0042\"", 42}, {"\"-0\"", 0}, {"\"-5\"", -5},
             {"-9223372036854775808", INT64_MIN}, {"\"-9223372036854775808\"", INT64_MIN},
             {"9223372036854775807", INT64_MAX},
             {"9223372036854775808", std::nullopt}, {"\"9223372036854775808\"", std::nullopt},
             {"\" 42\"", std::nullopt}, {"\"42.0\"", std::nullopt}, {"\"abc\"", std::nullopt}, {"\"\"", std::nullopt},
             {"\"-\"", std::nullopt}, {"42.0", std::nullopt}, {"4.2e1", std::nullopt}, {"1e3", std::nullopt},
             {"-0", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt}, {"{}", std::nullopt},
             {"[1,[2]]", std::nullopt},
         }) {
        SCOPED_TRACE(c.json);
        json::Reader r(c.json);
        auto got = optional_int64(r);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, c.want);
        // The value must be consumed whole even when it is not a usable number, or the reader
        // would be out of step for the next field.
        EXPECT_TRUE(r.finish());
        json::Reader r2(c.json);
        // The plain form turns no value into 0, so its callers cannot tell that from a real zero.
        EXPECT_EQ(int64(r2).value(), c.want.value_or(0));
    }
    // The tolerance ends at broken JSON, which is still an error.
    json::Reader bad("[1,");
    EXPECT_FALSE(int64(bad));
}

TEST(UsageInfo, FractionIsClampedShare) {
    struct Case { int64_t limit, used; float want; };
    // A limit of zero or less gives 0 and avoids a division by zero. Otherwise the share is held
    // between 0 and 1, so 15 of 10 gives 1 and -2 of 10 gives 0.
    for (const Case& c : std::initializer_list<Case>{
             {10, 5, 0.5f}, {10, 15, 1.0f}, {10, -2, 0.0f}, {0, 5, 0.0f}, {-1, 5, 0.0f}, {3, 1, 1.0f / 3.0f}}) {
        EXPECT_FLOAT_EQ((UsageInfo{c.limit, c.used, 0}.fraction()), c.want) << c.limit << " " << c.used;
    }
}

}  // namespace
