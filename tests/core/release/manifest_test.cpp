/*
 * Checks how a release manifest is parsed, which version and download it offers to a running app,
 * and how it is fetched over HTTP. Parsing and offers work on literal texts, while the fetch test
 * swaps the answer of a local fake host before each request. Error kinds matter throughout:
 * unreadable content is a configuration error, a failed or oversized transfer a network error. One
 * test compares the parser's time with a plain JSON parse.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/release/manifest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/measure.h"

namespace kavrin_core::release {
namespace {

using kavrin_test::FakeModelHost;

constexpr std::string_view kPage = "https://example.invalid/download";
const std::optional<std::string> kLinux = "linux-x64";

ReleaseManifest manifest(std::string_view text) {
    auto m = ReleaseManifest::parse(text);
    EXPECT_TRUE(m) << text << ": " << m.error().display();
    // After a failed expectation the test goes on with an empty manifest, since value() on an
    // error would throw.
    return m.value_or(ReleaseManifest{});
}

TEST(Manifest, ReadsTheFormat) {
    // Unknown keys are passed over, even with repeats inside them, and a repeated platform is
    // allowed, unlike a repeated field of the manifest or of an asset.
    auto m = manifest(R"( {"version":"v0.2.0","published_at":null,"extra":{"x":1,"x":2},
        "assets":{"linux-x64":{"url":" https://d/k.tgz ","size":18446744073709551615,"sha256":null,"more":1},
                  "linux-x64":{"url":"https://d/later","size":null},
                  "windows-x64":{"url":"https://d/k.exe"}}}
)");
    EXPECT_EQ(m.version, "v0.2.0");
    EXPECT_EQ(m.published_at, std::nullopt);
    ASSERT_EQ(m.assets.size(), 2u);
    // The later entry replaces the first as a whole: its null size stands, and nothing of the
    // earlier size is kept.
    EXPECT_EQ(m.assets.at("linux-x64"), (ReleaseAsset{"https://d/later", std::nullopt, std::nullopt}));
    // 2^64 - 1 must survive exactly; read through a double it would round to 2^64, which the next
    // test wants refused.
    EXPECT_EQ(manifest(R"({"version":"1.0.0","assets":{"a":{"url":"u","size":18446744073709551615}}})").assets.at("a").size,
              UINT64_MAX);
    // Invalid bytes inside a string are no reason to refuse the manifest once repaired.
    EXPECT_EQ(manifest("{\"version\":\"1.0.0\",\"published_at\":\"\xEF\xBF\xBD\"}").published_at, "\xEF\xBF\xBD");
}

TEST(Manifest, RefusesWhatIsNotOne) {
    // Each message is searched for within the displayed error, so cases ending in a colon leave
    // the JSON parser's own wording open.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"not json", "invalid release manifest: "},
        {"\xEF\xBB\xBF{\"version\":\"1.0.0\"}", "invalid release manifest: "},
        {R"({"version":"1.0.0","version":"1.0.1"})", "duplicate field `version`"},
        {R"({"version":"1.0.0","assets":{"a":{"url":"u","url":"v"}}})", "duplicate field `url`"},
        {R"({"version":"1.0.0"} {"version":"1.0.0"})", "invalid release manifest: "},
        {R"({"version":"1.0.0"}x)", "invalid release manifest: "},
        {R"({"version":"1.0.0","assets":{"a":{"url":"u","size":-1}}})", "`size`"},
        {R"({"version":"1.0.0","assets":{"a":{"url":"u","size":1.5}}})", "`size`"},
        {R"({"version":"1.0.0","assets":{"a":{"url":"u","size":18446744073709551616}}})", "`size`"},
        {R"({"version":"1.0.0","assets":{"a":{"size":1}}})", "missing field `url`"},
        {R"({"version":"1.0.0","assets":null})", "`assets`"},
        {R"({"assets":{}})", "missing field `version`"},
        {R"({"version":1})", "`version`"},
        {R"(["version"])", "object"},
        {R"({"version":"1.2"})", "configuration error: invalid release manifest version '1.2'"},
        {"{\"version\":\"1.0.\xEF\xBF\xBD\"}", "invalid release manifest version"},
    };
    for (const Case& c : cases) {
        auto m = ReleaseManifest::parse(c.text);
        ASSERT_FALSE(m) << c.text;
        EXPECT_TRUE(m.error().is<error::Config>());
        EXPECT_NE(m.error().display().find(c.message), std::string::npos) << m.error().display();
    }
}

// A manifest at the size cap made of many small objects reads in time of the order of a
// plain parse of the same text, not of the number of objects squared.
TEST(Manifest, AManifestFullOfObjectsReadsInLinearTime) {
    std::string text = R"({"version":"1.2.3","notes":[)";
    while (text.size() + 16 < MAX_MANIFEST_BYTES) text += R"({"a":{}},)";
    // The repeated version stands at the very end, so the reader has to get through all the
    // objects before it can refuse, and the time covers the whole text.
    text += R"({}],"version":"1.2.4"})";
    const auto plain = kavrin_test::fastest_of(3, [&] { EXPECT_TRUE(nlohmann::json::parse(text).is_object()); });
    const auto ours = kavrin_test::fastest_of(3, [&] {
        auto m = ReleaseManifest::parse(text);
        ASSERT_FALSE(m);
        EXPECT_NE(m.error().display().find("duplicate field `version`"), std::string::npos);
    });
    // The fastest of three runs damps noise, and the fixed 50 ms keeps a very quick plain parse
    // from making the limit too tight: 20 ms allows 170 ms.
    EXPECT_LT(ours, 6 * plain + std::chrono::milliseconds(50));
}

TEST(Manifest, Offers) {
    const ReleaseManifest with_assets = manifest(
        R"({"version":"0.1.10","assets":{"linux-x64":{"url":" https://d/k ","size":42},"blank":{"url":"  "}}})");
    // The blanks around the address are handed on as they stand.
    EXPECT_EQ(with_assets.offer("0.1.9", kLinux, kPage), (AppRelease{"0.1.10", " https://d/k ", 42}));
    EXPECT_EQ(with_assets.offer("0.1.9", std::nullopt, kPage), (AppRelease{"0.1.10", std::string(kPage), std::nullopt}));
    // An address of blanks counts as none, so the page is used, here an empty one.
    EXPECT_EQ(with_assets.offer("0.1.9", "blank", ""), (AppRelease{"0.1.10", "", std::nullopt}));
    // Platform keys are matched by exact case; an unknown one falls back to the page.
    EXPECT_EQ(with_assets.offer("0.1.9", "LINUX-X64", kPage)->url, kPage);
    // A current version that is no version number still gets the offer.
    EXPECT_EQ(with_assets.offer("dev", kLinux, kPage)->version, "0.1.10");
    EXPECT_FALSE(with_assets.offer("0.1.10", kLinux, kPage));
    EXPECT_FALSE(with_assets.offer("0.2.0", kLinux, kPage));

    EXPECT_TRUE(manifest(R"({"version":"0.2.0-beta.1"})").offer("0.1.9", kLinux, kPage));
    // A pre-release sorts before its own release, so 0.1.9-rc.1 is older than 0.1.9, while
    // 0.2.0-beta.1 above is newer. The leading v below does not count, which makes the versions
    // equal.
    EXPECT_FALSE(manifest(R"({"version":"0.1.9-rc.1"})").offer("0.1.9", kLinux, kPage));
    EXPECT_FALSE(manifest(R"({"version":"v0.1.9"})").offer("0.1.9", kLinux, kPage));
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(platform_key(), "linux-x64");
#endif
}

TEST(FetchManifest, OverHttp) {
    FakeModelHost host;
    const std::string url = host.url("/desktop/latest.json");
    host.set_manifest({R"({"version":"0.2.0"})" "\n", 200, {}});
    auto m = fetch_manifest(url);
    ASSERT_TRUE(m) << m.error().display();
    EXPECT_EQ(m->version, "0.2.0");

    // A lone 0xFF is not valid UTF-8; fetching replaces it with U+FFFD before the parse, so a
    // stray byte does not cost the update.
    host.set_manifest({"{\"version\":\"0.2.0\",\"published_at\":\"\xFF\"}", 200, {}});
    EXPECT_EQ(fetch_manifest(url).value().published_at, "\xEF\xBF\xBD");

    // The body alone would parse, so the refusal comes from the status.
    host.set_manifest({R"({"version":"0.2.0"})", 404, {}});
    auto missing = fetch_manifest(url);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<error::Network>());

    // Blanks before a JSON value are legal, so only the length of this answer can be the reason to
    // refuse it.
    host.set_manifest({std::string(2 * 1024 * 1024, ' ') + R"({"version":"0.2.0"})", 200, {}});
    auto huge = fetch_manifest(url);
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().is<error::Network>()) << huge.error().display();

    host.set_manifest({"<html>", 200, {}});
    EXPECT_TRUE(fetch_manifest(url).error().is<error::Config>());
    EXPECT_TRUE(fetch_manifest("not a url").error().is<error::Network>());
}

}  // namespace
}  // namespace kavrin_core::release
