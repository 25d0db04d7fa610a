#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "core/secrets/memory_store.h"
#include "core/secrets/os_keychain.h"
#include "core/secrets/secret_store.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::secrets;

// The stored value, failing the test on a store error.
std::optional<std::string> value(const SecretStore& store, const std::string& key) {
    auto got = store.get(key);
    EXPECT_TRUE(got.has_value()) << got.error().display();
    return got.value_or(std::nullopt);
}

// The behaviour every store shares.
void exercise(const SecretStore& store, const std::string& prefix) {
    const std::string account = prefix + "account", key = prefix + "anthropic";
    ASSERT_EQ(value(store, account), std::optional<std::string>());
    ASSERT_TRUE(store.remove(account));  // nothing stored: still fine

    ASSERT_TRUE(store.set(account, R"({"access":"a"})"));
    ASSERT_TRUE(store.set(account, R"({"access":"b"})"));
    ASSERT_TRUE(store.set(key, "sk-ant-1"));
    EXPECT_EQ(value(store, account), std::optional<std::string>(R"({"access":"b"})"));
    EXPECT_EQ(value(store, key), std::optional<std::string>("sk-ant-1"));

    ASSERT_TRUE(store.remove(account));
    EXPECT_EQ(value(store, account), std::optional<std::string>());
    EXPECT_EQ(value(store, key), std::optional<std::string>("sk-ant-1"));
    ASSERT_TRUE(store.remove(key));
}

TEST(MemoryStore, GetSetRemove) { exercise(*MemoryStore::shared(), ""); }

TEST(MemoryStore, EachSharedCallIsANewStore) {
    SharedStore a = MemoryStore::shared();
    SharedStore b = MemoryStore::shared();
    SharedStore a_copy = a;
    ASSERT_TRUE(a->set("openai_compatible", "k"));
    EXPECT_EQ(value(*a_copy, "openai_compatible"), std::optional<std::string>("k"));
    EXPECT_EQ(value(*b, "openai_compatible"), std::optional<std::string>());
}

TEST(MemoryStore, UsableFromManyThreads) {
    SharedStore store = MemoryStore::shared();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([store, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = std::string("k").append(std::to_string(t));
                (void)store->set(key, std::to_string(i));
                (void)store->get(key);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(value(*store, "k3"), std::optional<std::string>("199"));
}

TEST(SystemStore, MemoryOnlyForTheExactValue) {
    kavrin_test::ScopedEnv env;
    struct Case { const char* value; bool memory; };
    for (const Case& c : std::initializer_list<Case>{
             {"memory", true}, {"Memory", false}, {" memory", false}, {"memory ", false}, {"", false}, {nullptr, false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        env.set("KAVRIN_SECRET_STORE", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        SharedStore store = system_store();
        EXPECT_EQ(dynamic_cast<const MemoryStore*>(store.get()) != nullptr, c.memory);
        EXPECT_EQ(dynamic_cast<const OsKeychain*>(store.get()) != nullptr, !c.memory);
    }
    env.set("KAVRIN_SECRET_STORE", "memory");
    SharedStore first = system_store();
    ASSERT_TRUE(first->set("account", "session"));
    EXPECT_EQ(value(*system_store(), "account"), std::optional<std::string>());  // a new store each time
}

// The Secret Service itself: run by the keyring test, inside a private D-Bus
// session with a throwaway unlocked keyring (see CMakeLists.txt).
TEST(OsKeychain, RoundTripsThroughTheSecretService) {
    if (!std::getenv("KAVRIN_TEST_KEYRING")) GTEST_SKIP() << "needs a private Secret Service session";
    OsKeychain keychain;
    exercise(keychain, "kavrin-test-");
    const std::string unicode = "kalit — ключ ✓";
    ASSERT_TRUE(keychain.set("kavrin-test-unicode", unicode));
    EXPECT_EQ(value(keychain, "kavrin-test-unicode"), std::optional<std::string>(unicode));
    ASSERT_TRUE(keychain.remove("kavrin-test-unicode"));
}

TEST(OsKeychain, UnreachableStoreIsAKeychainConfigError) {
    if (std::getenv("KAVRIN_TEST_KEYRING")) GTEST_SKIP() << "a store is reachable here";
    // No session bus at all: every operation fails, in the store's own words.
    auto got = [] {
        kavrin_test::ScopedEnv env;
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavrin-test-bus");
        return OsKeychain().get("account");
    }();
    ASSERT_FALSE(got);
    ASSERT_TRUE(got.error().is<kavrin_core::error::Config>());
    EXPECT_EQ(got.error().display().rfind("configuration error: keychain: ", 0), 0u) << got.error().display();
}

}  // namespace
