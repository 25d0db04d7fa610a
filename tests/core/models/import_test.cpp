/*
 * Runs a real ModelManager inside a temporary folder and checks what importing zip packs, folders
 * and single models leaves on disk, and how a model's digest is looked up. Entries made by stored
 * and bomb go through Store::zip, which writes the archive that import_pack then reads. A test
 * then compares the returned models or error text with the files found under the root, so a
 * refused import that left something behind would show. The last test drives local_sha with
 * sidecar records it sets up itself.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/models/download.h"
#include "core/models/store.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/planted_link.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_raw.h"

namespace kavrin_core::models {
namespace {

namespace fs = std::filesystem;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;

// Builds an uncompressed entry (method 0), so the payload is the data itself, and both the
// checksum and the claimed size are true. An entry made here can only be refused for its name or
// its content.
zip_raw::Written stored(std::string name, std::string_view data) {
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return {std::move(name), 0, std::string(data), crc, static_cast<uint32_t>(data.size())};
}

// A deflated entry of a few zero bytes whose headers claim `size` bytes once inflated.
zip_raw::Written bomb(std::string name, uint64_t size) {
    // The checksum and payload honestly describe these 4096 zeros; only the size passed to the
    // header is false. The tests can thus claim hundreds of MiB while holding a handful of bytes
    // in memory.
    const std::string zeros(4096, '\0');
    uLongf length = compressBound(static_cast<uLong>(zeros.size()));
    std::string out(length, '\0');
    z_stream z{};
    // Negative window bits make zlib emit a raw deflate stream without its own header and trailer,
    // which is the form zip method 8 stores. With the usual positive value the entry could not be
    // inflated as a zip member.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // avail_out is the part of the buffer deflate did not use, so subtracting it leaves exactly
    // the compressed length.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), 4096));
    // The size field is 32 bits wide. The largest claim used here, (512 << 20) + 1 = 536870913,
    // still fits, but 4 GiB or more would wrap to a small number.
    return {std::move(name), 8, std::move(out), crc, static_cast<uint32_t>(size)};
}

// One import environment. The folder is declared before the manager because the manager's root is
// derived from it, and the reverse destruction order means the manager goes before the folder
// does.
struct Store {
    TempDir dir;
    ModelManager manager{dir / "tessdata", config::ModelSettings{}};
    fs::path root() const { return dir / "tessdata"; }
    // The name is the same on each call, so within one Store a later archive goes to the same path
    // as an earlier one.
    fs::path zip(const std::vector<zip_raw::Written>& entries) const {
        const auto bytes = zip_raw::build(entries);
        return dir.write("pack.zip", std::string(bytes.begin(), bytes.end()));
    }
    // Every file left under the root, relative to it.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        std::error_code ec;
        // A root that was never created sets the error code and the loop is skipped, so the result
        // is an empty list. The tests of refused imports rely on that.
        for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file()) out.push_back(it->path().lexically_relative(root()).string());
        }
        // Directory iteration has no defined order, so the names are sorted to be comparable with
        // a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Loaded on first use and then shared by reference between the tests, as uzb() is too. Having two
// different models lets a test tell by content which source ended up under a name.
const std::string& eng() {
    static const std::string bytes = FakeModelHost::debian_model("eng");
    return bytes;
}
const std::string& uzb() {
    static const std::string bytes = FakeModelHost::debian_model("uzb");
    return bytes;
}

TEST(ImportPack, TakesTraineddataEntriesByTheirNames) {
    Store s;
    // Folders before the file name are dropped, except that script/ stays part of the code:
    // tessdata/eng gives eng and x/../script/Cyrillic gives script/Cyrillic. A leading slash or a
    // drive prefix is dropped as well, giving rus and deu. The names that climb above the
    // archive's top, ../uzb and a\..\..\x, are skipped without failing the import. Most entries
    // carry uzb bytes, so a later eng taking over would show in the content check.
    auto models = s.manager.import_pack(s.zip({stored("tessdata/", ""), stored("tessdata/eng.traineddata", eng()),
                                                stored("tessdata/script/Latin.traineddata", uzb()),
                                                stored("README.md", "read me"), stored("../uzb.traineddata", uzb()),
                                                stored("/rus.traineddata", uzb()), stored("a\\..\\..\\x.traineddata", uzb()),
                                                stored("x/../script/Cyrillic.traineddata", uzb()),
                                                stored("other/eng.traineddata", uzb()),
                                                stored("C:\\deu.traineddata", uzb()),
                                                stored("eng.TRAINEDDATA", uzb())}));
    ASSERT_TRUE(models) << models.error().display();
    std::vector<std::string> codes;
    for (const InstalledModel& m : *models) {
        codes.push_back(m.code);
        EXPECT_EQ(m.variant, "pack");
        EXPECT_FALSE(m.custom);
        EXPECT_EQ(m.size, fs::file_size(m.path));
    }
    // The models come back in archive order, not sorted, and the second eng is not reported again.
    EXPECT_EQ(codes, (std::vector<std::string>{"eng", "script/Latin", "rus", "script/Cyrillic", "deu"}));
    EXPECT_EQ(kavrin_test::read_file(s.root() / "pack" / "eng.traineddata"), eng());  // the first eng wins
    EXPECT_EQ(s.files(), (std::vector<std::string>{"pack/deu.traineddata", "pack/eng.traineddata", "pack/rus.traineddata",
                                                   "pack/script/Cyrillic.traineddata", "pack/script/Latin.traineddata"}));
    // The lookup asks for best but finds the pack copy, which is the only one installed.
    EXPECT_EQ(s.manager.locate("script/Latin", "best")->variant, "pack");
}

// An import is all or nothing: one bad entry must keep the good ones beside it from being
// installed.
TEST(ImportPack, InstallsNothingUnlessEveryModelPasses) {
    struct Case {
        const char* name;
        std::vector<zip_raw::Written> entries;
        std::string message;  // after "configuration error: "; "{zip}" stands for the archive's path
    };
    // The bad model sits between two good ones, so neither the one before it nor the one after it
    // may remain. The oversized entry claims one byte more than 512 MiB but really inflates to
    // 4096 bytes, so the refusal has to come from the claimed size.
    const std::vector<Case> cases = {
        {"only a readme", {stored("README.md", "x")}, "{zip} contains no traineddata files"},
        {"empty archive", {}, "{zip} contains no traineddata files"},
        {"dotted stem", {stored("eng.traineddata", eng()), stored("eng.best.traineddata", eng())},
         "invalid model name segment 'eng.best'"},
        {"one invalid of three",
         {stored("eng.traineddata", eng()), stored("bad.traineddata", "not a model"), stored("uzb.traineddata", uzb())},
         "is not a valid traineddata file: missing component table"},
        {"bomb", {stored("eng.traineddata", eng()), bomb("big.traineddata", (512ull << 20) + 1)},
         "{zip}: entry big.traineddata inflates to more than 512 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps files from one case out of the check of the next.
        Store s;
        const fs::path zip = s.zip(c.entries);
        auto r = s.manager.import_pack(zip);
        ASSERT_FALSE(r);
        std::string want = c.message;
        // The archive's path is known only at run time, so the five characters of the placeholder
        // are replaced here.
        if (auto at = want.find("{zip}"); at != std::string::npos) want.replace(at, 5, zip.string());
        EXPECT_NE(r.error().display().find(want), std::string::npos) << r.error().display();
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(s.files().empty()) << s.files().front();
    }
}

TEST(ImportPack, BrokenOrMissingArchives) {
    Store s;
    const fs::path junk = s.dir.write("junk.zip", "this is no zip at all");
    auto broken = s.manager.import_pack(junk);
    ASSERT_FALSE(broken);
    // An unreadable archive is a configuration error that names the file, while a missing one,
    // checked next, is an Io error carrying the path.
    EXPECT_TRUE(broken.error().display().starts_with("configuration error: " + junk.string() + ": "));
    auto missing = s.manager.import_pack(s.dir / "none.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().get_if<error::Io>()->path, s.dir / "none.zip");

    // Entries that inflate past 2 GiB together, though each stays under its own limit.
    std::vector<zip_raw::Written> many;
    // Each entry claims 500 MiB, under the limit of 512. Four make 2000 MiB, still below 2048, and
    // the fifth brings the sum to 2500, so only the total can be the reason for refusal.
    for (char c : std::string_view("abcde")) many.push_back(bomb(std::string(1, c) + ".traineddata", 500ull << 20));
    auto total = s.manager.import_pack(s.zip(many));
    ASSERT_FALSE(total);
    EXPECT_NE(total.error().display().find("more than 2 GiB"), std::string::npos);
    EXPECT_TRUE(s.files().empty());
}

TEST(ImportPack, WalksAFolderWithTheSameNames) {
    Store s;
    // The same naming applies on disk: tessdata-main and deep vanish from the codes, script/ is
    // kept and notes.txt is ignored.
    s.dir.write("chosen/tessdata-main/rus.traineddata", FakeModelHost::debian_model("rus"));
    s.dir.write("chosen/deep/script/Latin.traineddata", uzb());
    s.dir.write("chosen/notes.txt", "x");
    auto models = s.manager.import_pack(s.dir / "chosen");
    ASSERT_TRUE(models) << models.error().display();
    std::vector<std::string> codes;
    for (const InstalledModel& m : *models) codes.push_back(m.code);
    // A folder walk gives no fixed order, unlike an archive, so the codes are sorted first.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"rus", "script/Latin"}));
    EXPECT_TRUE(fs::exists(s.root() / "pack" / "script" / "Latin.traineddata"));
}

// A link left where an import stages its copy is removed, not written through: for a single
// model, for a model taken from a folder and for one inflated from an archive.
TEST(ImportCustom, APlantedLinkAtTheStagedFileIsNotWrittenThrough) {
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        Store s;
        // The link has to be in place before the import runs, at the final name plus .part, where
        // the copy is staged.
        kavrin_test::PlantedLink custom(s.dir / "a", s.root() / "custom" / "eng.traineddata.part", planted.kind);
        ASSERT_TRUE(s.manager.import_custom(FakeModelHost::debian_tessdata() / "eng.traineddata", "eng"));
        custom.expect_untouched();
        kavrin_test::expect_real_file(s.root() / "custom" / "eng.traineddata");
        EXPECT_EQ(kavrin_test::read_file(s.root() / "custom" / "eng.traineddata"), eng());

        // The folder import stages uzb and the archive import below stages eng, so the two plants
        // under pack/ do not share a path.
        kavrin_test::PlantedLink folder(s.dir / "b", s.root() / "pack" / "uzb.traineddata.part", planted.kind);
        s.dir.write("chosen/uzb.traineddata", uzb());
        ASSERT_TRUE(s.manager.import_pack(s.dir / "chosen"));
        folder.expect_untouched();
        EXPECT_EQ(kavrin_test::read_file(s.root() / "pack" / "uzb.traineddata"), uzb());

        kavrin_test::PlantedLink archive(s.dir / "c", s.root() / "pack" / "eng.traineddata.part", planted.kind);
        ASSERT_TRUE(s.manager.import_pack(s.zip({stored("eng.traineddata", eng())})));
        archive.expect_untouched();
        // Reading through a link could return the right bytes too, so the installed file is
        // checked for being a real file as well as for its content.
        kavrin_test::expect_real_file(s.root() / "pack" / "eng.traineddata");
        EXPECT_EQ(kavrin_test::read_file(s.root() / "pack" / "eng.traineddata"), eng());
    }
}

TEST(ImportCustom, CopiesDebianModelsAndReplacesByCode) {
    Store s;
    for (const char* code : {"eng", "rus", "uzb", "uzb_cyrl"}) {
        SCOPED_TRACE(code);
        const fs::path source = FakeModelHost::debian_tessdata() / (std::string(code) + ".traineddata");
        auto m = s.manager.import_custom(source, code);
        ASSERT_TRUE(m) << m.error().display();
        // The result describes the copy under custom/, not the source it was taken from; the size
        // is the same for both.
        EXPECT_EQ(*m, (InstalledModel{code, "custom", s.root() / "custom" / (std::string(code) + ".traineddata"),
                                      fs::file_size(source), true}));
    }
    // The code given by the caller decides the name, not the source file. Importing uzb as eng
    // therefore replaces the eng installed by the loop.
    ASSERT_TRUE(s.manager.import_custom(FakeModelHost::debian_tessdata() / "uzb.traineddata", "eng"));
    EXPECT_EQ(kavrin_test::read_file(s.root() / "custom" / "eng.traineddata"), uzb());
    EXPECT_FALSE(fs::exists(s.root() / "custom" / "eng.traineddata.part"));

    Store t;
    auto bad = t.manager.import_custom(t.dir.write("x.traineddata", "nope"), "x");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().display().find("is not a valid traineddata file"), std::string::npos);
    // Content is checked before anything is created, so a refused import does not even leave the
    // root folder.
    EXPECT_FALSE(fs::exists(t.root()));
    // The source is a valid model here, so the space in the code is the only reason for the error.
    EXPECT_EQ(t.manager.import_custom(FakeModelHost::debian_tessdata() / "eng.traineddata", "my eng").error().display(),
              "configuration error: invalid model name segment 'my eng'");
}

TEST(LocalSha, UsesTheSidecarWhileTheSizeMatches) {
    Store s;
    const fs::path model = s.dir.write("tessdata/best/eng.traineddata", "model bytes");
    const provenance::Provenance record{"https://m/eng", "tag", "recorded", 11, 5};
    // The file holds 11 bytes and the record says 11. The text "recorded" is no real digest, so
    // getting it back shows that the file was not hashed.
    EXPECT_EQ(s.manager.local_sha(model, "https://m/eng", 11, record), "recorded");

    const std::string real = *provenance::sha256_file(model);
    // The size passed, 12, differs from the recorded 11, so the file is hashed. The new sidecar
    // keeps the tag and the time 5 from the record but stores the caller's 12, not the file's own
    // length.
    EXPECT_EQ(s.manager.local_sha(model, "https://m/eng", 12, record), real);
    EXPECT_EQ(provenance::Provenance::read(model), (provenance::Provenance{"https://m/eng", "tag", real, 12, 5}));

    provenance::Provenance::remove(model);
    // Without a record there is no tag or time to carry over, so the new sidecar leaves both
    // empty.
    EXPECT_EQ(s.manager.local_sha(model, "https://other", 11, std::nullopt), real);
    EXPECT_EQ(provenance::Provenance::read(model), (provenance::Provenance{"https://other", {}, real, 11, {}}));

    // A sidecar that cannot be rewritten does not fail the check.
    provenance::Provenance::remove(model);
    // A folder occupying the temporary file's name makes writing the sidecar fail, while the model
    // can still be hashed.
    fs::create_directories(s.dir / "tessdata/best/eng.traineddata.meta.json.tmp");
    EXPECT_EQ(s.manager.local_sha(model, "https://m/eng", 11, std::nullopt), real);
    EXPECT_TRUE(s.manager.local_sha(s.dir / "gone", "u", 1, std::nullopt).error().is<error::Io>());
}

}  // namespace
}  // namespace kavrin_core::models
