/*
 * Tests which found updates are offered to the user and how dismissed ones are remembered. An
 * UpdateReport carries an optional app release, the model checks and whether the source was
 * reached; outstanding keeps what has an update, and UpdateLedger::pending also removes what was
 * dismissed. dismiss records the identity of what was shown, so a later change is offered again.
 * The ledger is stored as TOML, and a file that cannot be read properly loads as an empty ledger.
 */
#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/updates/ledger.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::updates {
namespace {

using kavrin_test::TempDir;
using models::UpdateCheck;
using provenance::UpdateStatus;

// Parentheses matter: with braces this would be a string of two characters instead of 64.
const std::string kSha(64, 'a');

UpdateCheck check(std::string code, UpdateStatus status, std::optional<std::string> sha,
                  std::optional<std::string> etag = std::nullopt) {
    // Apart from the arguments all fields are fixed. The "best" here becomes the first half of the
    // ledger key, as in "best:eng".
    return UpdateCheck{std::move(code), "best", "Name", 10, {std::nullopt, std::move(sha), std::move(etag)}, status};
}

TEST(UpdateReport, OutstandingAndHasUpdates) {
    UpdateReport quiet{std::nullopt,
                       {check("eng", UpdateStatus::UpToDate, kSha), check("rus", UpdateStatus::Unknown, {})},
                       true};
    EXPECT_FALSE(quiet.has_updates());
    // Models that are up to date or unknown both drop out, while the reached flag passes through
    // unchanged.
    EXPECT_EQ(quiet.outstanding(), (UpdateReport{std::nullopt, {}, true}));
    EXPECT_EQ(UpdateLedger{}.pending(quiet), (UpdateReport{std::nullopt, {}, true}));

    UpdateReport mixed = quiet;
    mixed.models.push_back(check("uzb", UpdateStatus::UpdateAvailable, kSha));
    EXPECT_TRUE(mixed.has_updates());
    ASSERT_EQ(mixed.available().size(), 1u);
    EXPECT_EQ(mixed.available()[0].get().code, "uzb");
    EXPECT_EQ(mixed.outstanding().models, std::vector<UpdateCheck>{mixed.models[2]});
    // An app release alone is enough, even with no models and reached false.
    EXPECT_TRUE((UpdateReport{release::AppRelease{"0.2.0", "u", {}}, {}, false}).has_updates());
}

TEST(UpdateLedger, DismissAndPending) {
    UpdateLedger ledger;
    const release::AppRelease app{"0.2.0", "u", {}};
    UpdateReport report{app,
                        {check("eng", UpdateStatus::UpdateAvailable, kSha, "tag"),
                         check("rus", UpdateStatus::UpdateAvailable, {}, "r-tag"),
                         check("uzb", UpdateStatus::UpdateAvailable, {}),  // no id: never recorded, never hidden
                         check("kaa", UpdateStatus::UpToDate, std::string(64, 'b'))},
                        true};
    // A manual view keeps the dismissed release; the automatic one drops it.
    ledger.dismiss(report);
    EXPECT_EQ(ledger.dismissed_app, "0.2.0");
    // The digest is recorded when there is one, otherwise the ETag: "eng" has both and stores the
    // digest, "rus" stores "r-tag". "kaa" has no update, so it leaves no entry.
    EXPECT_EQ(ledger.dismissed_models,
              (std::map<std::string, std::string>{{"best:eng", kSha}, {"best:rus", "r-tag"}}));
    EXPECT_EQ(report.outstanding().app, app);
    UpdateReport pending = ledger.pending(report);
    EXPECT_FALSE(pending.app);
    ASSERT_EQ(pending.models.size(), 1u);
    EXPECT_EQ(pending.models[0].code, "uzb");
    EXPECT_TRUE(pending.reached);

    // A changed digest, or only an ETag where a digest was recorded, is offered again.
    UpdateReport later{release::AppRelease{"v0.2.0", "u", {}},
                       {check("eng", UpdateStatus::UpdateAvailable, std::string(64, 'c')),
                        check("rus", UpdateStatus::UpdateAvailable, {}, "r-tag")},
                       false};
    pending = ledger.pending(later);
    EXPECT_EQ(pending.app, later.app);  // texts compared, not versions
    ASSERT_EQ(pending.models.size(), 1u);
    EXPECT_EQ(pending.models[0].code, "eng");
    // "tag" was in the dismissed report too, but the ledger holds the digest for "eng", so the
    // ETag alone does not match. "rus" stays hidden, which leaves one model.
    later.models[0] = check("eng", UpdateStatus::UpdateAvailable, {}, "tag");
    EXPECT_EQ(ledger.pending(later).models.size(), 1u);

    // No release keeps the earlier dismissal; a new one replaces it.
    ledger.dismiss(UpdateReport{});
    EXPECT_EQ(ledger.dismissed_app, "0.2.0");
    ledger.dismiss(UpdateReport{release::AppRelease{"0.3.0", "u", {}}, {}, true});
    EXPECT_EQ(ledger.dismissed_app, "0.3.0");
}

TEST(UpdateLedger, FileRoundTripAndBadFiles) {
    TempDir dir;
    const auto path = dir / "updates.toml";
    // A file that does not exist yet reads as an empty ledger, not as an error.
    EXPECT_EQ(UpdateLedger::load(path), UpdateLedger{});

    // The key with a slash and the value with quotes inside check that escaping survives the round
    // trip.
    UpdateLedger ledger{1700000000, "0.2.0", {{"best:eng", kSha}, {"fast:script/Latin", "W/\"x\""}}};
    ASSERT_TRUE(ledger.save(path));
    EXPECT_EQ(UpdateLedger::load(path), ledger);
    const std::string text = file_io::read_file(path).value();
    EXPECT_LT(text.find("last_check"), text.find("dismissed_app"));
    // A colon is not allowed in a bare TOML key, so it must be quoted; either quote style is
    // valid.
    EXPECT_TRUE(text.find("\"best:eng\"") != std::string::npos || text.find("'best:eng'") != std::string::npos) << text;

    ASSERT_TRUE((UpdateLedger{42, {}, {}}).save(path));
    EXPECT_EQ(UpdateLedger::load(path), (UpdateLedger{42, {}, {}}));

    // An unknown key does not spoil the load, but it is not carried along: saving writes the file
    // without it.
    dir.write("extra.toml", "last_check = 5\nfuture = true\n[dismissed_models]\n\"best:eng\" = \"x\"\n");
    EXPECT_EQ(UpdateLedger::load(dir / "extra.toml"), (UpdateLedger{5, {}, {{"best:eng", "x"}}}));
    ASSERT_TRUE(UpdateLedger::load(dir / "extra.toml").save(dir / "extra.toml"));
    EXPECT_EQ(file_io::read_file(dir / "extra.toml").value().find("future"), std::string::npos);

    // Several of these also contain a valid entry. One bad value discards the whole file, so the
    // result must equal an empty ledger, with nothing salvaged.
    const char* bad[] = {
        "last_check = -1\ndismissed_app = \"0.2.0\"\n",
        "last_check = \"5\"\ndismissed_app = \"0.2.0\"\n",
        "dismissed_app = 2\n",
        "dismissed_models = 3\n",
        "[dismissed_models]\n\"best:eng\" = 1\n",
        "last_check = 5\ndismissed_app = \"0.2",  // cut short
        "dismissed_app = \"\xFF\"\n",
    };
    for (const char* text : bad) {
        dir.write("bad.toml", text);
        EXPECT_EQ(UpdateLedger::load(dir / "bad.toml"), UpdateLedger{}) << text;
    }
    // The folder is not made for the file.
    EXPECT_FALSE(ledger.save(dir / "missing" / "updates.toml"));
}

}  // namespace
}  // namespace kavrin_core::updates
