/*
 * Checks the JSON sidecar that records where a model came from, along with the digest and etag
 * helpers around it. Provenance::write stores the record beside the model under the name plus
 * .meta.json, going through a .tmp file, and read turns it back into a record or into nothing.
 * from_json refuses a faulty text as a whole instead of returning part of it. cached_sha then
 * decides whether the recorded digest may be used for a given size.
 */
#include "core/provenance/provenance.h"

#include <gtest/gtest.h>

#include "core/provenance/digest.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::provenance {
namespace {

using kavrin_test::TempDir;

TEST(Provenance, WritesSevenLinesAndReadsThemBack) {
    TempDir dir;
    const auto file = dir / "uzb.traineddata";
    Provenance p{"https://x/uzb.traineddata", std::nullopt, std::string(64, 'a'), 42, 1700000000};
    ASSERT_TRUE(p.write(file));
    // The text is compared byte for byte: two spaces of indent, the keys in declaration order,
    // null for an absent value and no newline at the end.
    EXPECT_EQ(kavrin_test::read_file(dir / "uzb.traineddata.meta.json"),
              "{\n  \"url\": \"https://x/uzb.traineddata\",\n  \"etag\": null,\n  \"sha256\": \"" +
                  std::string(64, 'a') + "\",\n  \"size\": 42,\n  \"downloaded_at\": 1700000000\n}");
    // The temporary file must be gone after a successful write.
    EXPECT_FALSE(std::filesystem::exists(dir / "uzb.traineddata.meta.json.tmp"));
    EXPECT_EQ(Provenance::read(file), p);

    Provenance odd{"q\"\\\b\f\n\r\t\x01 é", "W", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_NE(odd.to_json()->find(R"("q\"\\\b\f\n\r\t\u0001 é")"), std::string::npos);
    // The byte 0xFF cannot occur in UTF-8, so the record has no JSON form and write reports an
    // error.
    auto not_utf8 = Provenance{"\xFF"}.write(file);
    ASSERT_FALSE(not_utf8);
    EXPECT_TRUE(not_utf8.error().display().starts_with("configuration error: model provenance: "));
    ASSERT_TRUE(odd.write(file));
    EXPECT_EQ(Provenance::read(file), odd);
}

TEST(Provenance, ReaderIsLenientButNotLoose) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<Provenance> want;
    };
    const std::string sha(64, 'b');
    // Missing keys are accepted: the url becomes an empty string and the others stay unset.
    // Unknown keys are skipped, and an array fills the fields by position, so two values set url
    // and etag. The largest size is 2^64 - 1, which a reader going through a double would round.
    const Case cases[] = {
        {"only sha", R"({"sha256": "abc"})", Provenance{"", std::nullopt, "abc", std::nullopt, std::nullopt}},
        {"empty object", " {} \n", Provenance{}},
        {"extra key", R"({"url": "u", "other": [1, {"x": 2}], "size": 3})", Provenance{"u", {}, {}, 3, {}}},
        {"nulls", R"({"url": "u", "etag": null, "sha256": null, "size": null, "downloaded_at": null})",
         Provenance{"u", {}, {}, {}, {}}},
        {"largest size", R"({"size": 18446744073709551615})", Provenance{"", {}, {}, UINT64_MAX, {}}},
        {"array", R"(["u", "e"])", Provenance{"u", "e", {}, {}, {}}},
        {"duplicate url", R"({"url": "a", "url": "b"})", std::nullopt},
        {"null url", R"({"url": null})", std::nullopt},
        {"negative size", R"({"size": -1})", std::nullopt},
        {"fractional size", R"({"size": 1.5})", std::nullopt},
        {"exponent size", R"({"size": 1e3})", std::nullopt},
        {"string size", R"({"size": "3"})", std::nullopt},
        {"number etag", R"({"etag": 5})", std::nullopt},
        {"trailing text", R"({"url": "u"} x)", std::nullopt},
        {"six values", R"(["u", null, null, null, null, null])", std::nullopt},
        {"a string", R"("u")", std::nullopt},
        {"not json", "url=u", std::nullopt},
        {"bad utf-8", "{\"url\": \"\xff\"}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal yields nothing at all. A null url is refused although a missing one is
        // allowed, because url is not optional. Sizes must be plain non-negative integers, so even
        // 1e3, a whole number, is rejected, and a sixth array value or a repeated url is refused
        // as well.
        EXPECT_EQ(Provenance::from_json(c.text), c.want);
    }
}

TEST(Provenance, MissingOrBrokenSidecarReadsAsNone) {
    TempDir dir;
    // A missing sidecar and a broken one look the same to the caller: no record, and no error to
    // handle.
    EXPECT_EQ(Provenance::read(dir / "none.traineddata"), std::nullopt);
    dir.write("bad.traineddata.meta.json", "{");
    EXPECT_EQ(Provenance::read(dir / "bad.traineddata"), std::nullopt);
    Provenance::remove(dir / "none.traineddata");  // nothing to remove, nothing said
    Provenance::remove(dir / "bad.traineddata");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.traineddata.meta.json"));
}

TEST(Provenance, WriteIntoMissingFolderNamesTheTemporaryFile) {
    TempDir dir;
    auto r = Provenance{"u"}.write(dir / "no" / "eng.traineddata");
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<error::Io>());
    // The folder is not created on demand, and the error names the .tmp path because that is the
    // first file to be opened.
    EXPECT_EQ(r.error().get_if<error::Io>()->path, dir / "no" / "eng.traineddata.meta.json.tmp");
}

TEST(Provenance, CachedShaNeedsSizeAndDigest) {
    // A digest comes back only if the recorded size is present and equal: 10 against 10 gives d,
    // while 11, an unset size or an unset digest gives nothing.
    EXPECT_EQ((Provenance{"u", {}, "d", 10, {}}.cached_sha(10)), "d");
    EXPECT_EQ((Provenance{"u", {}, "d", 10, {}}.cached_sha(11)), std::nullopt);
    EXPECT_EQ((Provenance{"u", {}, "d", {}, {}}.cached_sha(10)), std::nullopt);
    EXPECT_EQ((Provenance{"u", {}, {}, 10, {}}.cached_sha(10)), std::nullopt);
}

TEST(Provenance, NormalizesEtags) {
    struct Case {
        const char* in;
        std::optional<std::string> want;
    };
    // Outer blanks, the W/ mark and the quotes are removed, so weak and strong forms compare
    // equal. If nothing is left the result is unset, not an empty string, and letter case is kept.
    const Case cases[] = {{"W/\"abc\"", "abc"}, {"\"abc\"", "abc"}, {"abc", "abc"}, {"W/\"x\"", "x"},
                          {"\"\"", std::nullopt}, {"W/\"\"", std::nullopt}, {"  \"Ab\"  ", "Ab"}, {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_etag(c.in), c.want);
    }
}

TEST(Digest, HashesFilesAndNamesMissingOnes) {
    TempDir dir;
    // Hashing an empty file is not an error; it gives the well-known SHA-256 of no input.
    EXPECT_EQ(sha256_file(dir.write("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Longer than one read buffer.
    std::string big(200000, 'x');
    // The expected digest is fed in pieces of 100 and 199900 bytes, which must equal hashing the
    // file in whatever pieces sha256_file reads.
    Sha256 sha;
    sha.update(std::string_view(big).substr(0, 100));
    sha.update(std::string_view(big).substr(100));
    EXPECT_EQ(sha256_file(dir.write("big", big)), hex_digest(std::move(sha)));
    auto missing = sha256_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().get_if<error::Io>()->path, dir / "missing");
    // A lower bound only, since the clock moves on; it rules out zero or an unset clock.
    EXPECT_GT(unix_now(), 1700000000u);
}

}  // namespace
}  // namespace kavrin_core::provenance
