/*
 * Checks the model catalog that a manager builds from the embedded list, an optional catalog.toml
 * overlay and the configured address sources. The manager merges the overlay by code while
 * catalog_url is set, then gives entries without addresses of their own one address per source.
 * Tests that need a manager ask the fixture for a new one after each change, so edited settings
 * and overlay files count from the next call. The last test holds dictionary addresses to fixed
 * revisions, because their digests are stored with them.
 */
#include "core/models/catalog.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "core/config/settings.h"
#include "core/models/store.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::models {
namespace {

using kavrin_test::TempDir;

struct Catalog {
    TempDir dir;
    config::ModelSettings settings = config::Settings::defaults().models;
    ModelManager manager() const { return ModelManager(dir / "tessdata", settings); }
    // Lands in the same tessdata directory the manager is given, and has no effect until
    // settings.catalog_url holds a value.
    void overlay(std::string_view text) const { dir.write("tessdata/catalog.toml", text); }
};

// Keeps order and repeats, because the overlay cases compare both.
std::vector<std::string> codes(const std::vector<CatalogEntry>& list) {
    std::vector<std::string> out;
    for (const CatalogEntry& e : list) out.push_back(e.code);
    return out;
}

// Returns the first match, or null for an unknown code. The pointer goes into the caller's list,
// so with a temporary list it may be used only inside the same full expression.
const CatalogEntry* find(const std::vector<CatalogEntry>& list, std::string_view code) {
    auto it = std::find_if(list.begin(), list.end(), [&](const CatalogEntry& e) { return e.code == code; });
    return it == list.end() ? nullptr : &*it;
}

TEST(ModelCatalog, EmbeddedListHasItsLanguagesInOrder) {
    auto file = CatalogFile::parse(embedded_catalog());
    ASSERT_TRUE(file) << file.error().display();
    const auto& langs = file->languages;
    // The 164 entries are 125 sorted ones at 0 to 124, the two kaa_ entries at 125 and 126, and 37
    // sorted script/ entries at 127 to 163. Adding an entry moves these positions, so the counts
    // and indexes here change together.
    ASSERT_EQ(langs.size(), 164u);
    EXPECT_EQ(langs.front().code, "afr");
    EXPECT_EQ(langs[124].code, "yor");
    EXPECT_EQ(langs[125].code, "kaa_cyrl");
    EXPECT_EQ(langs[126].code, "kaa_Latn");
    EXPECT_EQ(langs[127].code, "script/Arabic");
    EXPECT_EQ(langs.back().code, "script/Vietnamese");
    EXPECT_TRUE(std::is_sorted(langs.begin(), langs.begin() + 125,
                               [](const auto& a, const auto& b) { return a.code < b.code; }));
    EXPECT_TRUE(std::is_sorted(langs.begin() + 127, langs.end(),
                               [](const auto& a, const auto& b) { return a.code < b.code; }));
    std::set<std::string> unique;
    std::set<std::string> scripts;
    for (const CatalogEntry& e : langs) {
        unique.insert(e.code);
        scripts.insert(e.script);
        // Only the kaa_ entries carry addresses in the embedded list; the rest stay empty until a
        // manager fills them from its sources.
        EXPECT_EQ(e.urls.empty(), !e.code.starts_with("kaa_")) << e.code;
    }
    EXPECT_EQ(unique.size(), 164u);
    EXPECT_EQ(scripts.size(), 34u);
    for (const char* code : {"kaa_Latn", "kaa_cyrl", "uzb", "uzb_cyrl", "rus", "eng"}) EXPECT_TRUE(find(langs, code));
    EXPECT_EQ(find(langs, "osd")->name, "Orientation and script detection");
    EXPECT_EQ(find(langs, "ori")->script, "Oriya");
    EXPECT_EQ(find(langs, "script/HanT_vert")->name, "Han (Traditional, vertical) script");
    const CatalogEntry& cyrl = langs[125];
    // kaa_cyrl names a different file for each of its two variants, while kaa_Latn gives the same
    // address for both.
    ASSERT_EQ(cyrl.urls.size(), 2u);
    EXPECT_NE(cyrl.urls[0].url, cyrl.urls[1].url);
    EXPECT_EQ(langs[126].urls[0].url, langs[126].urls[1].url);

    const auto& dicts = file->dictionaries;
    ASSERT_EQ(dicts.size(), 5u);
    // The second character is U+02BB, so a name typed with an ASCII apostrophe would not match.
    EXPECT_EQ(dicts[2].name, "O\u02BBzbekcha");
    EXPECT_EQ(dicts[2].apostrophes, spell::Apostrophes::Uzbek);
    EXPECT_EQ(dicts[0].apostrophes, spell::Apostrophes::Plain);
    EXPECT_FALSE(dicts[4].source);
    // A SHA-256 digest is 32 bytes, hence 64 hex digits.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dicts[i].source->aff_sha256.size(), 64u);
}

TEST(ModelCatalog, SourcesFillTheAddresses) {
    Catalog c;
    auto list = c.manager().catalog();
    ASSERT_TRUE(list);
    const CatalogEntry* arabic = find(*list, "script/Arabic");
    ASSERT_EQ(arabic->urls.size(), 2u);
    EXPECT_EQ(arabic->urls[0].variant, "best");
    // The slash inside the code stays a path separator in the address and is not escaped.
    EXPECT_TRUE(arabic->urls[0].url.ends_with("/script/Arabic.traineddata"));

    auto fast = c.manager().source("kaa_cyrl", "fast");
    ASSERT_TRUE(fast);
    // source returns the entry together with the address of the asked variant, here the second of
    // the entry's own two.
    EXPECT_EQ(fast->second, find(*list, "kaa_cyrl")->urls[1].url);

    c.settings.sources = {{"twice", "best", "http://h/{code}/{code}.traineddata"},
                          {"pack", "pack", "http://h/{code}"}, {"flat", "flat", "http://h/one"}};
    auto filled = c.manager().catalog();
    const CatalogEntry* vert = find(*filled, "script/HanS_vert");
    ASSERT_EQ(vert->urls.size(), 3u);
    EXPECT_EQ(vert->urls[0].url, "http://h/script/HanS_vert/script/HanS_vert.traineddata");
    EXPECT_EQ(vert->urls[2].url, "http://h/one");
    // The entry has three addresses, yet asking for the variant pack finds none, and source
    // reports it as if no such source were configured.
    EXPECT_EQ(variant_url(*vert, "pack"), std::nullopt);
    EXPECT_EQ(c.manager().source("eng", "pack").error().display(),
              "configuration error: no pack source for model eng");

    c.settings.sources.clear();
    EXPECT_TRUE(find(*c.manager().catalog(), "eng")->urls.empty());
    EXPECT_EQ(c.manager().source("eng", "best").error().display(),
              "configuration error: no best source for model eng");
    // Codes are case-sensitive: kaa_Latn exists and kaa_latn does not. An unknown code gets its
    // own error, ahead of the complaint about a missing source.
    EXPECT_EQ(c.manager().source("kaa_latn", "best").error().display(), "model kaa_latn is not installed");
}

TEST(ModelCatalog, OverlayOnlyWhileTheSettingIsSet) {
    Catalog c;
    c.overlay("this is not toml [");
    auto plain = c.manager().catalog();
    ASSERT_TRUE(plain);  // ignored: catalog_url unset
    EXPECT_EQ(plain->size(), 164u);

    c.settings.catalog_url = "";  // set, even though empty
    auto broken = c.manager().catalog();
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().display().starts_with("configuration error: invalid model catalog: "));
    // Languages and dictionaries come from the same overlay, so one that does not parse fails both
    // calls.
    EXPECT_FALSE(c.manager().dictionaries());

    // The file goes first because a directory cannot be created over it. A directory at the
    // overlay's path counts as no overlay, so the 164 embedded entries come back without an error.
    std::filesystem::remove(c.dir / "tessdata" / "catalog.toml");
    std::filesystem::create_directories(c.dir / "tessdata" / "catalog.toml");
    EXPECT_EQ(c.manager().catalog()->size(), 164u);
}

TEST(ModelCatalog, OverlayCases) {
    struct Case {
        const char* name;
        const char* overlay;
        // Expected: codes appended at the end, or an error text fragment.
        std::vector<std::string> appended;
        // Null means the overlay is accepted, and only then is the appended list compared.
        const char* error = nullptr;
    };
    // A known code is replaced and adds nothing, while a new code is appended each time it
    // appears, even twice in one overlay. The unknown key extra is ignored. Dictionary mistakes
    // fail the catalog call too, since the whole file is parsed before any part is used.
    const Case cases[] = {
        {"dictionaries only", "[[dictionaries]]\ncode = \"kaa\"\nname = \"Qq\"\n", {}},
        {"replace in place", "[[languages]]\ncode = \"eng\"\nname = \"Inglizcha\"\nscript = \"Latin\"\n", {}},
        {"new code twice",
         "[[languages]]\ncode = \"zzz\"\nname = \"A\"\nscript = \"S\"\nextra = 1\n\n"
         "[[languages]]\ncode = \"zzz\"\nname = \"B\"\nscript = \"S\"\n",
         {"zzz", "zzz"}},
        {"missing script", "[[languages]]\ncode = \"zzz\"\nname = \"A\"\n", {}, "script"},
        {"capital apostrophes", "[[dictionaries]]\ncode = \"x\"\nname = \"X\"\napostrophes = \"Uzbek\"\n", {}, "Uzbek"},
        {"bad dictionary during catalog",
         "[[dictionaries]]\ncode = \"x\"\nname = \"X\"\n[dictionaries.source]\naff_url = \"a\"\ndic_url = \"d\"\n"
         "aff_sha256 = \"s\"\ndic_sha256 = \"s\"\nlicense = \"l\"\nlicense_url = \"u\"\nauthor = \"a\"\n",
         {}, "size"},
        {"negative size",
         "[[dictionaries]]\ncode = \"x\"\nname = \"X\"\n[dictionaries.source]\naff_url = \"a\"\ndic_url = \"d\"\n"
         "aff_sha256 = \"s\"\ndic_sha256 = \"s\"\nsize = -1\nlicense = \"l\"\nlicense_url = \"u\"\nauthor = \"a\"\n",
         {}, "size"},
        {"duplicate key", "[[languages]]\ncode = \"a\"\ncode = \"b\"\n", {}, "invalid model catalog"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Catalog c;
        c.settings.catalog_url = "https://example.invalid/catalog.toml";
        c.overlay(k.overlay);
        auto list = c.manager().catalog();
        if (k.error) {
            ASSERT_FALSE(list);
            const std::string text = list.error().display();
            EXPECT_TRUE(text.starts_with("configuration error: invalid model catalog: ")) << text;
            EXPECT_NE(text.find(k.error), std::string::npos) << text;
            continue;
        }
        ASSERT_TRUE(list) << list.error().display();
        // For the case with zzz twice this is 164 + 2 = 166, and the codes from index 164 on are
        // the two copies.
        ASSERT_EQ(list->size(), 164u + k.appended.size());
        const std::vector<std::string> all = codes(*list);
        EXPECT_EQ(std::vector<std::string>(all.begin() + 164, all.end()), k.appended);
    }

    Catalog c;
    c.settings.catalog_url = "x";
    c.overlay("[[languages]]\ncode = \"eng\"\nname = \"Inglizcha\"\nscript = \"Latin\"\n\n"
              "[[languages]]\ncode = \"kaa_Latn\"\nname = \"Qq\"\nscript = \"Latin\"\n\n"
              "[[languages]]\ncode = \"new\"\nname = \"First\"\nscript = \"S\"\n\n"
              "[[languages]]\ncode = \"new\"\nname = \"Second\"\nscript = \"S\"\n\n"
              "[[dictionaries]]\ncode = \"ru\"\nname = \"Russian\"\n");
    auto list = c.manager().catalog();
    ASSERT_TRUE(list);
    auto eng = std::find_if(list->begin(), list->end(), [](const auto& e) { return e.code == "eng"; });
    EXPECT_EQ(eng->name, "Inglizcha");
    const std::vector<std::string> embedded = codes(CatalogFile::parse(embedded_catalog())->languages);
    // The replaced entry keeps the position it has in the embedded list.
    EXPECT_EQ(eng - list->begin(), std::find(embedded.begin(), embedded.end(), "eng") - embedded.begin());
    // Neither the embedded nor the overlay entry for eng has addresses, so both come from the
    // default sources.
    EXPECT_EQ(eng->urls.size(), 2u);
    // Replacement is whole, not field by field: the overlay entry has no addresses, so the
    // embedded ones for kaa_Latn are gone and the sources fill in.
    const CatalogEntry* kaa = find(*list, "kaa_Latn");
    EXPECT_TRUE(kaa->urls[0].url.starts_with("https://raw.githubusercontent.com/tesseract-ocr/tessdata_best/"));
    // Both entries named new are in the list, and a lookup takes the earlier one.
    EXPECT_EQ(c.manager().source("new", "best")->first.name, "First");
    auto dicts = c.manager().dictionaries();
    ASSERT_EQ(dicts->size(), 5u);
    EXPECT_EQ((*dicts)[1].name, "Russian");
    // The overlay gives no source for ru, so the embedded source and its digests do not survive
    // the replacement.
    EXPECT_FALSE((*dicts)[1].source);
}

TEST(ModelCatalog, MergeKeepsLaterOfDuplicateBaseCodes) {
    // With a at 0 and 2, the overlay entry lands at 2 and the one at 0 keeps the name 1.
    std::vector<CatalogEntry> base{{"a", "1", "", {}}, {"b", "2", "", {}}, {"a", "3", "", {}}};
    auto merged = merge_catalog(base, std::vector<CatalogEntry>{{"a", "new", "", {}}});
    EXPECT_EQ(merged[0].name, "1");
    EXPECT_EQ(merged[2].name, "new");
}

}  // namespace
}  // namespace kavrin_core::models

namespace kavrin_core::models {
namespace {

// A dictionary's digests hold only while its address names a fixed revision: a branch
// moves, and the next download would fail its digest for every user.
TEST(EmbeddedCatalog, DictionaryAddressesArePinnedToATag) {
    auto catalog = CatalogFile::parse(embedded_catalog());
    ASSERT_TRUE(catalog) << catalog.error().display();
    // Accepts dotted versions such as 1.2, v1.2.3 or name-7.3.0 and full 40-digit commit hashes. A
    // branch such as master fails, and so does a bare 5, because at least one dot is required.
    const RE2 tag(R"(^(?:[A-Za-z]+-)?v?\d+(?:\.\d+)+$|^[0-9a-f]{40}$)");
    size_t checked = 0;
    for (const auto& d : catalog->dictionaries) {
        if (!d.source) continue;
        for (const std::string& url : {d.source->aff_url, d.source->dic_url, d.source->license_url}) {
            SCOPED_TRACE(url);
            // https://host/owner/repository/REVISION/file
            std::string revision;
            ASSERT_TRUE(RE2::PartialMatch(url, R"(^https://[^/]+/[^/]+/[^/]+/([^/]+)/)", &revision));
            EXPECT_TRUE(RE2::FullMatch(revision, tag)) << revision << " is not a tag";
            ++checked;
        }
    }
    // Three addresses for each of the four dictionaries with a source make 12. Without this floor
    // the test would pass on a catalog where the loop checks nothing.
    EXPECT_GE(checked, 12u);
}

}  // namespace
}  // namespace kavrin_core::models
