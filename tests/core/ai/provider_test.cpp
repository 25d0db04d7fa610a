// Building a provider from the [ai] settings and the secret store.
#include "core/ai/provider.h"

#include <gtest/gtest.h>

#include "tests/core/ai/support.h"

using namespace kavrin_core;
using ai::Provider;
using ai::ProviderKind;
using kavrin_test::RecordingStore;

// Checks how a Provider comes out of the [ai] settings: the provider text is parsed exactly, a key
// is looked up or passed in, and addresses, model and limits are taken over. The from_settings
// tests run against a RecordingStore, whose log of requested keys shows whether the store was
// touched. The with_key test needs no store, because the caller hands the key in. Failures are
// compared by their full display() text, so the wording is part of what is pinned.
TEST(ProviderKind, ParsesExactTextsOnly) {
    for (ProviderKind kind : {ProviderKind(ProviderKind::Anthropic), ProviderKind(ProviderKind::OpenaiCompatible),
                              ProviderKind(ProviderKind::Local)}) {
        // Round trip: whatever as_str gives must parse back to the same kind, so the two mappings
        // cannot drift apart.
        auto parsed = ProviderKind::parse(kind.as_str());
        ASSERT_TRUE(parsed) << kind.as_str();
        EXPECT_EQ(*parsed, kind);
    }
    EXPECT_EQ(ProviderKind(ProviderKind::OpenaiCompatible).as_str(), "openai_compatible");
    // Neither case nor surrounding blanks are forgiven, and "openai" shows that the start of a
    // valid text is not enough.
    for (std::string_view bad : {"Anthropic", " anthropic", "", "local ", "openai"}) {
        auto parsed = ProviderKind::parse(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().display(), "configuration error: unknown ai provider: " + std::string(bad));
    }
}

TEST(Provider, FromSettingsReadsTheStoreOnlyWhenTheKindNeedsIt) {
    struct Case {
        std::string_view name;
        std::string provider;
        std::string base_url;
        std::map<std::string, std::string, std::less<>> stored;
        // Compared as a whole list, so a repeated lookup fails too; empty means the store must not
        // be asked at all.
        std::vector<std::string> asked;
        std::optional<std::string> key;   // of the provider built
        std::string base;                  // of the provider built
        // Left empty, it marks a case that must succeed and selects the branch below.
        std::string error;                 // when it fails
    };
    // An unknown kind fails before any lookup, even with a value stored under that text. A blank
    // key counts as unset, the ideographic space included: an error for anthropic, no key for
    // openai_compatible. Blanks around a key and slashes ending the address go, so " sk-1\r\n"
    // gives "sk-1" and "///" gives "".
    const Case cases[] = {
        {"capital A", "Anthropic", "http://h", {{"Anthropic", "k"}}, {}, {}, "",
         "configuration error: unknown ai provider: Anthropic"},
        {"leading blank", " local", "http://h", {}, {}, {}, "", "configuration error: unknown ai provider:  local"},
        {"empty provider", "", "http://h", {}, {}, {}, "", "configuration error: unknown ai provider: "},
        {"anthropic blank key", "anthropic", "http://h", {{"anthropic", "   "}}, {"anthropic"}, {}, "",
         "ai provider error: API key for anthropic is not set"},
        {"anthropic no key", "anthropic", "http://h", {}, {"anthropic"}, {}, "",
         "ai provider error: API key for anthropic is not set"},
        {"anthropic ideographic space key", "anthropic", "http://h", {{"anthropic", "\u3000\t"}}, {"anthropic"}, {},
         "", "ai provider error: API key for anthropic is not set"},
        {"anthropic key without its blanks", "anthropic", "http://h//", {{"anthropic", " sk-1\r\n"}}, {"anthropic"},
         "sk-1", "http://h", ""},
        {"openai without key", "openai_compatible", "http://h/v1/", {}, {"openai_compatible"}, {}, "http://h/v1", ""},
        {"openai blank key", "openai_compatible", "http://h", {{"openai_compatible", " \n"}}, {"openai_compatible"},
         {}, "http://h", ""},
        {"local never reads", "local", "///", {{"local", "secret"}}, {}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStore store;
        store.values = c.stored;
        // Both addresses get the same base, so the expected one holds whichever the kind uses.
        config::AiSettings settings = kavrin_test::ai_settings(c.provider, c.base_url);
        auto built = Provider::from_settings(settings, store);
        // Checked ahead of the branch, so failing cases are held to their lookups as well.
        EXPECT_EQ(store.asked, c.asked);
        if (!c.error.empty()) {
            ASSERT_FALSE(built);
            EXPECT_EQ(built.error().display(), c.error);
            continue;
        }
        ASSERT_TRUE(built) << built.error().display();
        EXPECT_EQ(built->api_key, c.key);
        EXPECT_EQ(built->base_url, c.base);
    }
}

TEST(Provider, CopiesModelAndLimitsUnchangedAndUsesTheLocalFields) {
    config::AiSettings s = kavrin_test::ai_settings("local", "http://remote");
    s.local_base_url = "http://127.0.0.1:8765/v1";
    s.local_model = "tiny";
    s.model = "big";
    // Zero tokens and a temperature of 2.5 must arrive as they are, neither clamped nor replaced
    // by a default.
    s.max_tokens = 0;
    s.temperature = 2.5f;
    auto local = Provider::with_key(s, std::string("ignored"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->kind, ProviderKind::Local);
    EXPECT_EQ(local->model, "tiny");
    EXPECT_FALSE(local->api_key);
    EXPECT_EQ(local->max_tokens, 0u);
    EXPECT_EQ(local->temperature, 2.5f);
    EXPECT_EQ(local->endpoint(), "http://127.0.0.1:8765/v1/chat/completions");
    EXPECT_EQ(local->client->redirects(), http::RedirectPolicy::SameOrigin);
    EXPECT_FALSE(local->client->timeout());

    // The local fields stay filled in, so "big" and the remote address show that another kind
    // ignores them.
    s.provider = "anthropic";
    auto remote = Provider::with_key(s, std::string("k"));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->model, "big");
    EXPECT_EQ(remote->endpoint(), "http://remote/v1/messages");
}

TEST(Provider, AStoreFailureIsReturnedUnchanged) {
    RecordingStore store;
    store.failure = "keychain: locked";
    // This kind can do without a key, so a failing store must not pass for a missing one.
    auto built = Provider::from_settings(kavrin_test::ai_settings("openai_compatible", "http://h"), store);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().display(), "configuration error: keychain: locked");
}
