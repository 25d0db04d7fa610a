/*
 * Follows an update check from the raw header values up to the manager. header, size_header and
 * linked_sha parse what a server sends, probe walks the redirects with HEAD requests and builds a
 * RemoteVersion, and decide compares that with the local digest and the sidecar. check_update
 * joins these steps for one model and may record a digest it had to compute, while check_updates
 * runs many checks side by side. A fake host on the local machine answers the requests and counts
 * them, so the tests can tell what was asked as well as what was concluded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/models/store.h"
#include "core/provenance/digest.h"
#include "core/provenance/probe.h"
#include "tests/fakes/model_host.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::models {
namespace {

namespace fs = std::filesystem;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;
using provenance::RemoteVersion;
using provenance::UpdateStatus;
using Head = FakeModelHost::HeadAnswer;

// One digest in both letter cases: remote values may arrive in capitals, while the expected
// results are in lower case.
const std::string kUpperSha(64, 'A');
const std::string kLowerSha(64, 'a');

std::vector<http::Header> headers(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<http::Header> out;
    for (auto [n, v] : list) out.push_back({n, v});
    return out;
}

TEST(HeaderValues, SizesAndLinkedDigests) {
    // Surrounding blanks and one plus sign are accepted, and a size of zero counts as no size.
    // 18446744073709551615 is the largest uint64_t, so the next number up must give nothing
    // instead of wrapping round to 0.
    struct Case {
        const char* value;
        std::optional<uint64_t> size;
    } sizes[] = {{"42", 42},      {" 42 ", 42},    {"+42", 42},  {"0", std::nullopt},
                 {"+0", std::nullopt}, {"-1", std::nullopt}, {"4.2", std::nullopt}, {"", std::nullopt},
                 {"+", std::nullopt},  {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
                 {"12a", std::nullopt}};
    for (const Case& c : sizes)
        EXPECT_EQ(provenance::size_header(headers({{"Content-Length", c.value}}), "content-length"), c.size) << c.value;

    // A value with bytes outside ASCII is treated as absent, while a tab is allowed. Names match
    // in any letter case, and the first of several equal names wins.
    EXPECT_EQ(provenance::header(headers({{"ETag", "caf\xC3\xA9"}}), "etag"), std::nullopt);
    EXPECT_EQ(provenance::header(headers({{"X-A", "one"}, {"x-a", "two"}}), "x-a"), "one");
    EXPECT_EQ(provenance::header(headers({{"X-A", "a\tb c~"}}), "X-A"), "a\tb c~");
    EXPECT_EQ(provenance::header(headers({}), "x"), std::nullopt);

    // The weak mark W/, the quotes and outer blanks are stripped before the rest must be exactly
    // 64 hex digits. The value of 63 letters plus a g has the right length and fails on its last
    // character.
    EXPECT_EQ(provenance::linked_sha("\"" + kUpperSha + "\""), kLowerSha);
    EXPECT_EQ(provenance::linked_sha(" W/\"" + kLowerSha + "\" "), kLowerSha);
    EXPECT_EQ(provenance::linked_sha("\"abc123\""), std::nullopt);
    EXPECT_EQ(provenance::linked_sha(std::string(63, 'a') + "g"), std::nullopt);
    EXPECT_EQ(provenance::linked_sha(std::string(65, 'a')), std::nullopt);
}

TEST(Decide, DigestsFirstThenEtags) {
    // Fields go by position: the second is the ETag, and the third, empty here, is the recorded
    // digest.
    provenance::Provenance tagged{"u", "abc", {}, {}, {}};
    // When both digests are known they settle the matter: the second row has equal ETags and still
    // reports an update, and the third has different ETags and is up to date. Without a remote
    // digest the ETags decide, ignoring letter case, and the local digest plays no part. If the
    // remote ETag or the sidecar is missing as well, the answer is Unknown.
    struct Case {
        RemoteVersion remote;
        std::optional<std::string> local;
        std::optional<provenance::Provenance> sidecar;
        UpdateStatus want;
    } cases[] = {
        {{{}, kUpperSha, {}}, kLowerSha, {}, UpdateStatus::UpToDate},
        {{{}, kLowerSha, "abc"}, std::string(64, 'b'), tagged, UpdateStatus::UpdateAvailable},
        {{{}, kLowerSha, "zzz"}, kLowerSha, tagged, UpdateStatus::UpToDate},
        {{{}, {}, "ABC"}, {}, tagged, UpdateStatus::UpToDate},
        {{{}, {}, "abd"}, kLowerSha, tagged, UpdateStatus::UpdateAvailable},
        {{{}, {}, {}}, {}, tagged, UpdateStatus::Unknown},
        {{{}, {}, "abc"}, {}, std::nullopt, UpdateStatus::Unknown},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(provenance::decide(cases[i].remote, cases[i].local, cases[i].sidecar), cases[i].want) << i;
}

// A chain of `n` redirects ending in a 200 at "/end".
void chain(FakeModelHost& host, const std::string& prefix, int n) {
    // For "/eight" and 8 this makes /eight0 to /eight7, each pointing at the next, with /eight7
    // pointing at /end.
    for (int i = 0; i < n; ++i) {
        std::string next = i + 1 == n ? "/end" : prefix + std::to_string(i + 1);
        host.put_head(prefix + std::to_string(i), Head{302, {{"Location", next}}});
    }
}

TEST(Probe, FollowsRedirectsAndKeepsFirstLinkedValues) {
    FakeModelHost host;
    host.put_head("/end", Head{200, {{"content-length", "999"}, {"ETag", "W/\"final\""},
                                    {"x-linked-size", "5"}, {"x-linked-etag", "\"" + std::string(64, 'b') + "\""}}});
    // The relative Location is resolved against the address of this hop and leads to /end.
    host.put_head("/start", Head{302, {{"x-linked-etag", "\"" + kUpperSha + "\""}, {"x-linked-size", "12345"},
                                       {"Location", "../end"}}});
    host.put_head("/plain", Head{302, {{"x-linked-etag", "\"ordinary\""}, {"Location", host.url("/end")}}});
    // A 304 that carries a Location is followed like a redirect; the one below has none and is an
    // error.
    host.put_head("/not-modified", Head{304, {{"Location", "/end"}}});
    host.put_head("/stuck", Head{304, {}});
    host.put_head("/ftp", Head{302, {{"Location", "ftp://127.0.0.1/x"}}});
    host.put_head("/bare", Head{200, {}});
    // Eight redirects are still followed and nine are too many, so these two chains sit on either
    // side of the limit.
    chain(host, "/eight", 8);
    chain(host, "/nine", 9);

    auto r = provenance::probe(host.url("/start"));
    ASSERT_TRUE(r) << r.error().display();
    // Size and digest come from the first hop, although /end offers 5 and another digest. The ETag
    // is that of the last answer, without its W/ and quotes.
    EXPECT_EQ(*r, (RemoteVersion{12345, kLowerSha, "final"}));

    // An ordinary ETag in x-linked-etag is no digest; a later hop may still give one.
    r = provenance::probe(host.url("/plain"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sha256, std::string(64, 'b'));
    // The first hop gave no linked size, so the 5 from /end is used, ahead of its content-length
    // of 999.
    EXPECT_EQ(r->size, 5u);

    EXPECT_EQ(provenance::probe(host.url("/not-modified")).value().etag, "final");
    EXPECT_TRUE(provenance::probe(host.url("/eight0")));
    EXPECT_EQ(provenance::probe(host.url("/bare")).value(), RemoteVersion{});

    // The limit is hit several hops later, but the error has to name the address the caller passed
    // in.
    const std::string given = host.url("/nine0");
    struct Failure {
        std::string url;
        std::string text;
    } failures[] = {
        {given, given + ": too many redirects"},
        {host.url("/stuck"), host.url("/stuck") + ": redirect without location"},
        {host.url("/ftp"), host.url("/ftp") + ": unsupported scheme 'ftp'"},
        {"relative/path", "relative/path: "},
        {host.url("/missing"), "404"},
    };
    for (const Failure& f : failures) {
        auto failed = provenance::probe(f.url);
        ASSERT_FALSE(failed) << f.url;
        EXPECT_TRUE(failed.error().is<error::Network>());
        EXPECT_NE(failed.error().display().find(f.text), std::string::npos) << failed.error().display();
    }
    EXPECT_EQ(host.gets("/end"), 0u);  // nothing downloaded
}

// A temporary model root whose two sources point at the fake host. settings() asks `host` for its
// address while `manager` is being initialised, so `host` must stay declared above it.
struct Installed {
    TempDir dir;
    FakeModelHost host;
    ModelManager manager{dir / "tessdata", settings()};
    std::string model = FakeModelHost::debian_model("osd");

    config::ModelSettings settings() const {
        config::ModelSettings s;
        s.sources = {{"best", "best", host.url("/best/{code}.traineddata")},
                     {"fast", "fast", host.url("/fast/{code}.traineddata")}};
        return s;
    }
    fs::path install(const std::string& variant, const std::string& code) {
        fs::path p = dir / "tessdata" / variant / (code + ".traineddata");
        fs::create_directories(p.parent_path());
        // The full path is cut back to one relative to the temporary folder before it is handed to
        // dir.write.
        dir.write(p.lexically_relative(dir.path()).string(), model);
        return p;
    }
    // The linked digest of the remote copy.
    void announce(const std::string& variant, const std::string& code, const std::string& sha) {
        host.put_head("/" + variant + "/" + code + ".traineddata",
                      Head{302, {{"x-linked-etag", "\"" + sha + "\""}, {"Location", "/blob/" + code}}});
        // The digest is on the redirect, the size and ETag on its target, so one probe of an
        // announced model costs two HEAD requests.
        host.put_head("/blob/" + code, Head{200, {{"content-length", "77"}, {"ETag", "\"e-" + code + "\""}}});
    }
};

TEST(CheckUpdate, ReusesDigestsAndLeavesHeldSidecarsAlone) {
    Installed s;
    ASSERT_FALSE(s.model.empty());
    const fs::path eng = s.install("best", "eng");
    const std::string real = provenance::sha256_file(eng).value();

    // Same digest remotely: up to date, and the digest is now recorded.
    s.announce("best", "eng", real);
    auto c = s.manager.check_update("eng", "best");
    ASSERT_TRUE(c) << c.error().display();
    EXPECT_EQ(c->status, UpdateStatus::UpToDate);
    EXPECT_EQ(c->name, "English");
    EXPECT_EQ(c->local_size, s.model.size());
    EXPECT_EQ(c->remote.size, 77u);
    EXPECT_EQ(provenance::Provenance::read(eng)->sha256, real);

    // A recorded digest is trusted without hashing: a planted one decides.
    provenance::Provenance planted{"u", {}, kLowerSha, s.model.size(), {}};
    ASSERT_TRUE(planted.write(eng));
    // The file's real digest is a different one, so UpToDate can only come from the sidecar. The
    // capitals also show that letter case does not matter.
    s.announce("best", "eng", kUpperSha);
    EXPECT_EQ(s.manager.check_update("eng", "best")->status, UpdateStatus::UpToDate);

    // A download holding the key keeps its sidecar: the digest is computed, not recorded.
    provenance::Provenance stale{"u", "e-eng", {}, 1, {}};
    ASSERT_TRUE(stale.write(eng));
    {
        auto guard = s.manager.downloads().try_acquire(update_key("eng", "best"));
        ASSERT_TRUE(guard);
        // The announced ETag matches the one in `stale`, yet the differing digest has to win. As
        // the sidecar holds no digest, the file must be hashed to find that out.
        s.announce("best", "eng", std::string(64, 'c'));
        EXPECT_EQ(s.manager.check_update("eng", "best")->status, UpdateStatus::UpdateAvailable);
        EXPECT_EQ(provenance::Provenance::read(eng), stale);
    }

    // Without a linked digest the ETag decides and the file is not hashed.
    s.host.put_head("/best/eng.traineddata", Head{200, {{"ETag", "\"E-ENG\""}}});
    EXPECT_EQ(s.manager.check_update("eng", "best")->status, UpdateStatus::UpToDate);
    // No key is held now, so a computed digest could have been recorded; the unchanged sidecar
    // shows there was none.
    EXPECT_EQ(provenance::Provenance::read(eng), stale);

    // An unanswered probe is Unknown with nothing learned.
    s.host.put_head("/best/eng.traineddata", Head{404, {}});
    c = s.manager.check_update("eng", "best");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->status, UpdateStatus::Unknown);
    EXPECT_EQ(c->remote, RemoteVersion{});

    EXPECT_FALSE(s.manager.check_update("rus", "best"));  // not installed
    EXPECT_EQ(c->key(), "best:eng");
    EXPECT_EQ((UpdateCheck{"eng", "fast"}).key(), update_key("eng", "fast"));
}

TEST(CheckUpdates, ThirtyModelsSixAtATime) {
    Installed s;
    std::vector<std::string> codes;
    auto catalog = s.manager.catalog().value();
    for (const CatalogEntry& e : catalog) {
        if (e.code.find('/') != std::string::npos) continue;
        codes.push_back(e.code);
        if (codes.size() == 30) break;
    }
    // Even indexes go to best and odd ones to fast. Index 3 is offered the digest planted below,
    // the others one that does not match the file.
    for (size_t i = 0; i < codes.size(); ++i) {
        s.install(i % 2 ? "fast" : "best", codes[i]);
        s.announce(i % 2 ? "fast" : "best", codes[i], i == 3 ? kLowerSha : std::string(64, 'd'));
    }
    s.install("custom", "eng");
    s.install("pack", "rus");
    // best has a source, but the catalogue does not know this code, so the model is left out of
    // the checks.
    s.install("best", "nosuchcode");
    s.install("tessdata_other", "eng");  // a variant without a source
    // One model's digest is already recorded; its file is not read.
    const fs::path third = s.dir / "tessdata" / "fast" / (codes[3] + ".traineddata");
    ASSERT_TRUE((provenance::Provenance{"u", {}, kLowerSha, s.model.size(), {}}).write(third));
    // Slow answers make the probes overlap, so that the peak shows the limit. It may not exceed
    // six, and five is accepted as the lower bound to allow for scheduling.
    s.host.set_head_latency(std::chrono::milliseconds(200));

    auto checks = s.manager.check_updates();
    ASSERT_TRUE(checks) << checks.error().display();
    ASSERT_EQ(checks->size(), 30u);
    std::set<std::string> keys;
    for (const UpdateCheck& c : *checks) {
        keys.insert(c.key());
        EXPECT_EQ(c.status, c.code == codes[3] ? UpdateStatus::UpToDate : UpdateStatus::UpdateAvailable) << c.key();
    }
    // Thirty distinct keys in thirty results mean that no model was checked twice.
    EXPECT_EQ(keys.size(), 30u);
    EXPECT_FALSE(keys.contains("custom:eng") || keys.contains("pack:rus") || keys.contains("best:nosuchcode"));
    EXPECT_LE(s.host.peak_probes(), 6);
    EXPECT_GE(s.host.peak_probes(), 5);
    // Thirty probes of two requests each, the redirect and its target; the models left out add
    // none.
    EXPECT_EQ(s.host.heads(), 60u);

    // A catalog that cannot be read fails the checks before any probe.
    config::ModelSettings broken = s.settings();
    broken.catalog_url = "set";
    // The table header lacks its second closing bracket and the value is missing, so this cannot
    // be parsed as TOML.
    s.dir.write("tessdata/catalog.toml", "[[languages]\ncode = ");
    const size_t heads = s.host.heads();
    EXPECT_FALSE(ModelManager(s.dir / "tessdata", broken).check_updates());
    EXPECT_EQ(s.host.heads(), heads);
}

TEST(RemoteSizes, DuplicatesKeptUnknownCodesNotRequested) {
    Installed s;
    s.host.put_head("/best/eng.traineddata", Head{200, {{"content-length", "1000"}}});
    s.host.put_head("/best/rus.traineddata", Head{500, {}});
    const std::vector<std::string> codes = {"eng", "nosuchcode", "eng", "rus"};
    auto sizes = s.manager.remote_sizes(codes, "best");
    // A multiset compares the results without regard to their order and still counts eng twice.
    std::multiset<std::pair<std::string, std::optional<uint64_t>>> got(sizes.begin(), sizes.end());
    std::multiset<std::pair<std::string, std::optional<uint64_t>>> want = {
        {"eng", 1000}, {"eng", 1000}, {"nosuchcode", std::nullopt}, {"rus", std::nullopt}};
    EXPECT_EQ(got, want);
    // Two requests for eng and one for rus. The unknown code costs none, and the 500 answer
    // becomes an unknown size.
    EXPECT_EQ(s.host.heads(), 3u);
}

}  // namespace
}  // namespace kavrin_core::models
