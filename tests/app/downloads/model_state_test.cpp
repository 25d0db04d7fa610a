/*
 * Checks the decisions behind the model list without network or disk: which installed model serves
 * a language, which catalogue entries a search finds, and which downloads a batch should ask for.
 * The two builders below make installed models and catalogue entries that the tests pass to
 * model_status, catalog_matches and plan_batch. plan_batch brings the other inputs together, since
 * its result depends on the catalogue, the installed models, the search text and what a
 * ModelDownloads already has pending. That queue is only filled here and never pumped, so nothing
 * is downloaded.
 */
#include "app/downloads/model_state.h"

#include <gtest/gtest.h>

namespace kavrin_desktop::model_state {
namespace {

using downloads::ModelDownloads;
using kavrin_core::models::VariantUrl;

// The custom flag follows from the variant name, so a test can't build a model whose two disagree.
InstalledModel model(std::string code, std::string variant) {
    const bool custom = variant == "custom";
    return InstalledModel{std::move(code), variant, "/m/" + variant, 1, custom};
}

CatalogEntry entry(std::string code, std::string name, std::string script, std::vector<std::string> variants) {
    CatalogEntry e{std::move(code), std::move(name), std::move(script), {}};
    // One address per listed variant; a variant left out has no source and can't be downloaded.
    // The code is read from `e` because the parameter has been moved from by now.
    for (std::string& v : variants) e.urls.push_back(VariantUrl{v, "https://models.test/" + v + "/" + e.code});
    return e;
}

// Each case asks for "uzb" in "best". The wanted variant wins, then "pack", then "custom",
// wherever they stand in the list; "fast" is no substitute, and codes must match exactly, case
// included.
TEST(ModelState, StatusPrefersTheVariantThenPackThenCustom) {
    struct Case {
        const char* name;
        std::vector<InstalledModel> installed;
        int want;  // index into installed, -1 for none
    };
    const std::vector<Case> cases = {
        {"best over pack", {model("uzb", "pack"), model("uzb", "best")}, 1},
        {"pack only", {model("uzb", "pack")}, 0},
        {"pack over custom", {model("uzb", "custom"), model("uzb", "pack")}, 1},
        {"custom only", {model("uzb", "custom")}, 0},
        {"fast does not serve best", {model("uzb", "fast")}, -1},
        {"other code", {model("uzb_cyrl", "best"), model("UZB", "best")}, -1},
        {"first of one pass", {model("uzb", "pack"), model("uzb", "pack")}, 0},
        {"nothing", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstalledModel* got = model_status(c.installed, "uzb", "best");
        if (c.want < 0) {
            EXPECT_EQ(got, nullptr);
        } else {
            // Addresses are compared, not contents: with two identical packs only the pointer
            // shows that the first was chosen. The result points into the caller's list and is
            // valid only as long as that list.
            EXPECT_EQ(got, &c.installed[static_cast<size_t>(c.want)]);
        }
    }
}

// Code, name and script are searched. " LATIN " finds the first entry by its script and the third
// by its code and name, while "CYRL" fits only the code "uzb_cyrl", as "cyrillic" doesn't contain
// it. Trimming covers wide and no-break spaces, and a search that is blank after it matches
// everything.
TEST(ModelState, SearchIsTrimmedAndLowerCasedWithUnicodeRules) {
    const CatalogEntry latin = entry("uzb", "Uzbek", "Latin", {"best"});
    const CatalogEntry cyrillic = entry("uzb_cyrl", "Узбекский", "Cyrillic", {"best"});
    const CatalogEntry script = entry("script/Latin", "Latin script", "", {"best"});
    struct Case {
        const char* search;
        bool latin, cyrillic, script;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", true, true, true},
             {" \t\u3000", true, true, true},
             {" LATIN ", true, false, true},
             {"\u00a0УЗБЕК\u2003", false, true, false},
             {"CYRL", false, true, false},
             {"models.test", false, false, false},  // the download address is not searched
         }) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(catalog_matches(latin, c.search), c.latin);
        EXPECT_EQ(catalog_matches(cyrillic, c.search), c.cyrillic);
        EXPECT_EQ(catalog_matches(script, c.search), c.script);
    }
}

TEST(ModelState, BatchHoldsMissingDownloadableLanguagesNotPending) {
    const std::vector<CatalogEntry> catalog = {
        entry("deu", "German", "Latin", {"best", "fast"}),
        entry("eng", "English", "Latin", {"best", "fast"}),
        entry("fra", "French", "Latin", {"best"}),  // no fast source
        entry("kaa_Latn", "Karakalpak", "Latin", {"best", "fast"}),
        entry("rus", "Russian", "Cyrillic", {"best", "fast"}),
        entry("uzb", "Uzbek", "Latin", {"best", "fast"}),
        entry("tur", "Turkish", "Latin", {"best", "fast"}),
    };
    // A pack or custom model counts as present for both variants, which keeps uzb and tur out of
    // each batch. "best" and "fast" don't stand in for each other, so deu still lacks "fast" and
    // eng still lacks "best".
    const std::vector<InstalledModel> installed = {model("eng", "fast"), model("uzb", "pack"), model("tur", "custom"),
                                                   model("deu", "best")};
    ModelDownloads queue;
    // Pending is judged by code and variant together, whatever the kind: kaa_Latn is held back
    // only from the "fast" batch and rus only from the "best" one.
    queue.request(downloads::ModelRequest{"kaa_Latn", "Karakalpak", "fast", downloads::RequestKind::Ensure});
    queue.request(downloads::ModelRequest{"rus", "Russian", "best", downloads::RequestKind::Download});

    auto codes = [](const std::vector<downloads::ModelRequest>& requests) {
        // Flattens the requests to text such as "deu@fast=German", so that one comparison covers
        // code, variant, name and catalogue order, and checks on the way that each is a plain
        // Download.
        std::vector<std::string> out;
        for (const auto& r : requests) {
            EXPECT_EQ(r.kind, downloads::RequestKind::Download);
            out.push_back(r.code + "@" + r.variant + "=" + r.name);
        }
        return out;
    };
    EXPECT_EQ(codes(plan_batch(catalog, installed, "fast", "", queue)),
              (std::vector<std::string>{"deu@fast=German", "rus@fast=Russian"}));
    EXPECT_EQ(codes(plan_batch(catalog, installed, "fast", " cyr", queue)), (std::vector<std::string>{"rus@fast=Russian"}));
    EXPECT_EQ(codes(plan_batch(catalog, installed, "best", "", queue)),
              (std::vector<std::string>{"eng@best=English", "fra@best=French", "kaa_Latn@best=Karakalpak"}));
    // No catalogue entry has a source for these variants, so there is nothing to fetch even with
    // no model installed.
    for (const char* local : {"custom", "pack", "active"}) EXPECT_TRUE(plan_batch(catalog, {}, local, "", queue).empty());
    EXPECT_TRUE(plan_batch({}, installed, "best", "", queue).empty());
    std::vector<InstalledModel> all;
    for (const CatalogEntry& e : catalog) all.push_back(model(e.code, "best"));
    EXPECT_TRUE(plan_batch(catalog, all, "best", "", queue).empty());
}

}  // namespace
}  // namespace kavrin_desktop::model_state
