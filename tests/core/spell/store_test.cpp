/*
 * Drives the dictionary store through install, import, load and remove in a temporary folder, with
 * a fake host answering the downloads. A dictionary is an .aff and .dic pair in a folder named by
 * its code, with a .meta.json record beside each downloaded file; user words live apart in a
 * shared user folder. An install or import puts its files in place after both have passed their
 * checks, so a failure leaves the earlier pair as it was. Most tests start from Fixture and
 * compare its sorted folder listing before and after.
 */
#include "core/spell/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/file_io.h"
#include "core/models/catalog.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/progress_log.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::spell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;

std::string system_file(const std::string& name) { return *file_io::read_file(fs::path("/usr/share/hunspell") / name); }

std::string sha(std::string_view bytes) {
    provenance::Sha256 s;
    s.update(bytes);
    // The hasher is given away to hex_digest, so each digest needs a fresh one.
    return provenance::hex_digest(std::move(s));
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char may hold, hence the step
    // through unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

using Events = kavrin_test::ProgressLog;

// The host serves the two files and the store writes below dir. Members are built in the order
// declared, so dir has to stay above store, whose path is made from it.
struct Fixture {
    TempDir dir;
    FakeModelHost host;
    DictionaryStore store{dir / "spelling"};
    std::string aff = system_file("uz_UZ.aff");
    std::string dic = system_file("uz_UZ.dic");

    Fixture() {
        // The second value is the ETag, with the quotes HTTP puts around it; the stored record
        // keeps it without them.
        host.put("/uz.aff", {aff, "\"a1\""});
        host.put("/uz.dic", {dic, "\"d1\""});
    }
    // The digests come from the aff and dic members, not from what the host serves. A test can
    // therefore swap the host's answer and get a mismatch against an unchanged entry.
    DictionaryEntry entry() const {
        // The dic digest is upper case to show that digests compare without regard to case. A size
        // of 0 sets no limit, as installs with this entry succeed.
        DictionarySource src{host.url("/uz.aff"), host.url("/uz.dic"), sha(aff), upper(sha(dic)), 0, "GPL", "", "x"};
        return DictionaryEntry{"uz_Cyrl", "Oʻzbek (kirill)", Apostrophes::Plain, src};
    }
    fs::path folder() const { return dir / "spelling" / "uz_Cyrl"; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // With an error code a missing folder gives an empty list instead of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder(), ec)) out.push_back(e.path().filename().string());
        // Directory order is unspecified, and the tests compare whole vectors.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(DictionaryStore, PathsAndInstalledState) {
    TempDir dir;
    const DictionaryStore store(dir / "R");
    EXPECT_EQ(*store.files("uz"), std::pair(dir / "R" / "uz" / "uz.aff", dir / "R" / "uz" / "uz.dic"));
    EXPECT_EQ(*store.user_words("kaa"), dir / "R" / "user" / "kaa.txt");
    // A code becomes a folder name, so one that climbs out, is empty or holds a slash is refused
    // before any path is built. installed() has no error to return and answers nullopt.
    for (const char* bad : {"../x", "", "uz/Cyrl"}) {
        EXPECT_FALSE(store.files(bad)) << bad;
        EXPECT_FALSE(store.user_words(bad)) << bad;
        EXPECT_FALSE(store.remove(bad)) << bad;
        EXPECT_EQ(store.installed(bad), std::nullopt);
    }
    EXPECT_EQ(store.files("../x").error().display(), "configuration error: invalid model name segment '../x'");

    dir.write("R/uz/uz.aff", std::string(100, 'a'));
    EXPECT_EQ(store.installed("uz"), std::nullopt);
    // A folder named uz.dic does not count as the missing half; both names have to be files.
    fs::create_directories(dir / "R" / "uz" / "uz.dic");
    EXPECT_EQ(store.installed("uz"), std::nullopt);
    EXPECT_EQ(store.require("uz").error().display(), "model uz is not installed");
    fs::remove(dir / "R" / "uz" / "uz.dic");
    dir.write("R/uz/uz.dic", std::string(900, 'd'));
    // One record is not enough: the pair counts as imported until both files have theirs.
    dir.write("R/uz/uz.aff.meta.json", "{}");
    auto got = store.installed("uz");
    ASSERT_TRUE(got);
    // 100 + 900 bytes; the record's two bytes are not counted.
    EXPECT_EQ(got->size, 1000u);
    EXPECT_TRUE(got->imported);
    dir.write("R/uz/uz.dic.meta.json", "{}");
    EXPECT_FALSE(store.installed("uz")->imported);

    dir.write("R/user/uz.txt", "mine\n");
    // Takes the pair and both records, but leaves the user's words, which no download could bring
    // back.
    ASSERT_TRUE(store.remove("uz"));
    EXPECT_EQ(store.installed("uz"), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "R" / "uz" / "uz.dic.meta.json"));
    EXPECT_FALSE(fs::exists(dir / "R" / "uz" / "uz.aff.meta.json"));
    EXPECT_TRUE(fs::exists(dir / "R" / "user" / "uz.txt"));
    EXPECT_TRUE(store.remove("uz"));  // nothing there: fine

    // A code folder linked to files elsewhere: removal takes the link, never the files it names.
    dir.write("elsewhere/kaa.aff", "a");
    dir.write("elsewhere/kaa.dic", "d");
    fs::create_directory_symlink(dir / "elsewhere", dir / "R" / "kaa");
    ASSERT_TRUE(store.remove("kaa"));
    // symlink_status looks at the link itself. A check that follows links would also say "gone"
    // for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "R" / "kaa")));
    EXPECT_EQ(kavrin_test::read_file(dir / "elsewhere" / "kaa.aff"), "a");
    EXPECT_EQ(kavrin_test::read_file(dir / "elsewhere" / "kaa.dic"), "d");
    // A local entry uses its code as its name and has no source, so it can be loaded but not
    // downloaded.
    EXPECT_EQ(DictionaryEntry::local("xx"), (DictionaryEntry{"xx", "xx", Apostrophes::Plain, std::nullopt}));
}

// Follows a good install from the host to disk, then through load and the user's words.
TEST(DictionaryStore, InstallVerifiesBothFilesThenLoads) {
    Fixture f;
    Events events;
    auto got = f.store.install(f.entry(), events.ctx);
    ASSERT_TRUE(got) << got.error().display();  // the dic digest is upper case in the entry
    EXPECT_FALSE(got->imported);
    EXPECT_EQ(got->size, f.aff.size() + f.dic.size());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"uz_Cyrl.aff", "uz_Cyrl.aff.meta.json", "uz_Cyrl.dic",
                                                   "uz_Cyrl.dic.meta.json"}));
    // Takes the path of the data file, not of the record beside it.
    auto record = provenance::Provenance::read(got->dic);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url, f.host.url("/uz.dic"));
    EXPECT_EQ(record->etag, "d1");
    EXPECT_EQ(record->sha256, sha(f.dic));
    ASSERT_FALSE(events.list.empty());
    // Progress counts within one file: the last event ends at the dic's size, not at the sum of
    // both.
    EXPECT_EQ(events.list.back().done, f.dic.size());
    EXPECT_EQ(events.list.back().message, "Oʻzbek (kirill)");
    EXPECT_TRUE(events.list.back().is_download);

    auto speller = f.store.load(f.entry());
    ASSERT_TRUE(speller) << speller.error().display();
    EXPECT_EQ(speller->code(), "uz_Cyrl");
    EXPECT_FALSE(speller->check("китобб"));
    ASSERT_TRUE(speller->add_to_user("китобб"));
    EXPECT_EQ(*file_io::read_file(f.dir / "spelling" / "user" / "uz_Cyrl.txt"), "китобб\n");
    // Each load reads the user file again, so a word added through one speller is known to the
    // next.
    EXPECT_TRUE(f.store.load(f.entry())->check("китобб"));

    DictionaryEntry sourceless = f.entry();
    sourceless.source.reset();
    // With no source there is nothing to fetch, and install gives this error even though the pair
    // from above is on disk.
    EXPECT_EQ(f.store.install(sourceless, events.ctx).error().display(), "model uz_Cyrl is not installed");
    EXPECT_EQ(f.store.load(DictionaryEntry::local("ru")).error().display(), "model ru is not installed");
}

// Fails an installed dictionary's update in three ways, by a wrong digest, a missing file and a
// cancel, and expects the folder unchanged after each.
TEST(DictionaryStore, FailedInstallsLeaveInstalledFilesAlone) {
    Fixture f;
    ASSERT_TRUE(f.store.install(f.entry(), job::JobContext::silent()));
    const auto before = f.names();
    const std::string installed_dic = *file_io::read_file(f.folder() / "uz_Cyrl.dic");

    // The aff still matches its digest and the dic no longer does, so the failure comes when one
    // file has already been fetched.
    f.host.put("/uz.dic", {"1\nbad\n", "\"d2\""});
    auto mismatch = f.store.install(f.entry(), job::JobContext::silent());
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().display(), "configuration error: checksum mismatch for " + f.host.url("/uz.dic"));
    EXPECT_EQ(f.names(), before);  // the aff staging file went too
    EXPECT_EQ(*file_io::read_file(f.folder() / "uz_Cyrl.dic"), installed_dic);

    f.host.put("/uz.dic", {"", std::nullopt, true, FakeModelHost::Answer::NotFound});
    EXPECT_TRUE(f.store.install(f.entry(), job::JobContext::silent()).error().is<error::Network>());
    EXPECT_EQ(f.names(), before);

    f.host.put("/uz.dic", {f.dic, "\"d1\""});
    f.host.set_pace(16 * 1024, 0ms);
    // Set before the install starts, so that the transfer is still open when the other thread
    // cancels.
    f.host.hold();
    Events events;
    std::thread canceller([&] {
        while (events.size() < 2) std::this_thread::sleep_for(1ms);
        // Cancel first, release second: the other way round, the download could finish before it
        // saw the cancel.
        events.ctx.cancel.cancel();
        f.host.release();
    });
    auto cancelled = f.store.install(f.entry(), events.ctx);
    // Joined before the result is judged, since the thread uses events and the host by reference.
    canceller.join();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<error::Cancelled>());
    EXPECT_EQ(f.names(), before);
}

TEST(DictionaryStore, AFailedFirstInstallLeavesNoFolderAndTheCatalogSizeIsACap) {
    Fixture f;
    f.host.put("/uz.dic", {"1\nbad\n", "\"d2\""});
    ASSERT_FALSE(f.store.install(f.entry(), job::JobContext::silent()));
    // Nothing was installed before, so the folder made for the download has to go too.
    EXPECT_FALSE(fs::exists(f.folder())) << "an empty folder stayed behind";

    // Both files together may not pass the catalog's size: a dic that runs past it stops there.
    f.host.put("/uz.dic", {f.dic, "\"d1\"", false});
    DictionaryEntry capped = f.entry();
    // One byte short of the pair: the aff fits and the dic passes the limit with its last byte.
    capped.source->size = f.aff.size() + f.dic.size() - 1;
    auto refused = f.store.install(capped, job::JobContext::silent());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("was larger than expected"), std::string::npos) << refused.error().display();
    EXPECT_FALSE(fs::exists(f.folder()));

    // The limit is inclusive; exactly this many bytes are accepted.
    capped.source->size = f.aff.size() + f.dic.size();
    EXPECT_TRUE(f.store.install(capped, job::JobContext::silent()));
}

// Starts a second install of the same dictionary while the first is downloading; it must wait for
// that one and return its result instead of fetching again.
TEST(DictionaryStore, TwoInstallsAtOnceDownloadOnce) {
    Fixture f;
    f.host.set_pace(64 * 1024, 2ms);
    // A separate store on the same folder, tied to the first by the shared downloads object.
    const DictionaryStore other = DictionaryStore(f.dir / "spelling").with_downloads(f.store.downloads());
    // Both start as failures, so a thread that left its result unset would fail the assertion
    // below.
    Result<InstalledDictionary> first = fail(CoreError::other("unset")), second = first;
    std::thread a([&] { first = f.store.install(f.entry(), job::JobContext::silent()); });
    while (f.host.gets("/uz.aff") == 0) std::this_thread::sleep_for(1ms);
    // Started once the host has seen the first request, so the first install is surely the one
    // under way.
    std::thread b([&] { second = other.install(f.entry(), job::JobContext::silent()); });
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // One request per file for two installs. A second would mean the later caller had downloaded
    // for itself.
    EXPECT_EQ(f.host.gets("/uz.aff"), 1u);
    EXPECT_EQ(f.host.gets("/uz.dic"), 1u);
}

TEST(DictionaryStore, ImportReplacesOnlyWithAGoodPair) {
    Fixture f;
    ASSERT_TRUE(f.store.install(f.entry(), job::JobContext::silent()));
    f.dir.write("spelling/user/uz_Cyrl.txt", "мевам\n");
    const fs::path bad_aff = f.dir.write("in/bad.aff", "SFX A Y 9\nSFX A 0 s .\n");
    // The source names and their upper-case endings do not matter; the store names its copies
    // after the code.
    const fs::path good_aff = f.dir.write("in/A.AFF", "SET UTF-8\n");
    const fs::path good_dic = f.dir.write("in/B.DIC", "2\nсалом\nдунё\n");

    auto refused = f.store.import("uz_Cyrl", bad_aff, good_dic);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "configuration error: invalid uz_Cyrl dictionary: affix A on line 1 announces 9 rules but has 1");
    // The refused import left the downloaded pair and its records in place.
    EXPECT_FALSE(f.store.installed("uz_Cyrl")->imported);
    EXPECT_TRUE(f.store.import("uz_Cyrl", f.dir / "in" / "missing.aff", good_dic).error().is<error::Io>());
    EXPECT_FALSE(f.store.import("../x", good_aff, good_dic));

    auto imported = f.store.import("uz_Cyrl", good_aff, good_dic);
    ASSERT_TRUE(imported) << imported.error().display();
    EXPECT_TRUE(imported->imported);
    // Import drops the old download records. Had they stayed, the new files would pass for
    // downloaded ones.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"uz_Cyrl.aff", "uz_Cyrl.dic"}));
    auto speller = f.store.load(f.entry());
    ASSERT_TRUE(speller);
    // Two words come from the imported list and мевам from the user file, which outlives the
    // change of dictionary.
    EXPECT_TRUE(speller->misspelled("салом дунё мевам").empty());
    // The system dictionary knows this word and the imported one does not, so the old pair is no
    // longer in use.
    EXPECT_EQ(speller->misspelled("Ўзбекистон").size(), 1u);
    EXPECT_EQ(*file_io::read_file(f.dir / "spelling" / "user" / "uz_Cyrl.txt"), "мевам\n");
    ASSERT_TRUE(f.store.remove("uz_Cyrl"));
    EXPECT_TRUE(fs::exists(f.dir / "spelling" / "user" / "uz_Cyrl.txt"));
}

// The address with its scheme and host swapped for the fake host's, the path kept.
std::string on_host(const FakeModelHost& host, const std::string& url) {
    // Adding 3 steps over "://", so the search finds the slash that opens the path and not one of
    // those two.
    const size_t path = url.find('/', url.find("://") + 3);
    return host.url(url.substr(path));
}

// Takes the real catalog entry, moves only its addresses to the fake host and installs it, so the
// catalog's digests and size are the ones enforced.
TEST(DictionaryStore, InstallsTheCatalogsRussianThroughItsPinnedDigests) {
    auto catalog = models::CatalogFile::parse(models::embedded_catalog());
    ASSERT_TRUE(catalog) << catalog.error().display();
    const auto ru = std::find_if(catalog->dictionaries.begin(), catalog->dictionaries.end(),
                                 [](const DictionaryEntry& e) { return e.code == "ru"; });
    ASSERT_NE(ru, catalog->dictionaries.end());
    ASSERT_TRUE(ru->source);
    // Debian's hunspell-ru ships the very files of the pinned revision.
    const std::string aff = system_file("ru_RU.aff");
    const std::string dic = system_file("ru_RU.dic");
    // These stop the test at once: with other files on the system, the install below would fail on
    // its digest and hide the cause.
    ASSERT_EQ(sha(aff), ru->source->aff_sha256);
    ASSERT_EQ(sha(dic), ru->source->dic_sha256);
    EXPECT_EQ(aff.size() + dic.size(), ru->source->size);

    TempDir dir;
    FakeModelHost host;
    DictionaryEntry entry = *ru;
    entry.source->aff_url = on_host(host, ru->source->aff_url);
    entry.source->dic_url = on_host(host, ru->source->dic_url);
    // put() wants the path alone, so the host's base address is cut off by its length.
    host.put(entry.source->aff_url.substr(host.url().size()), {aff, "\"a\""});
    host.put(entry.source->dic_url.substr(host.url().size()), {dic, "\"d\""});
    const DictionaryStore store(dir / "spelling");
    const auto installed = store.install(entry, job::JobContext::silent());
    ASSERT_TRUE(installed) << installed.error().display();
    EXPECT_EQ(installed->size, ru->source->size);
    EXPECT_FALSE(installed->imported);
    const auto speller = store.load(entry);
    ASSERT_TRUE(speller) << speller.error().display();
    EXPECT_TRUE(speller->check("словарь"));
    EXPECT_FALSE(speller->check("словврь"));
}

}  // namespace
}  // namespace kavrin_core::spell
