// Catalog parsing, language choice and the lookups.
#include "app/i18n.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/hostile_toml.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kavrin_desktop::i18n {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the catalog into a vector in iteration order, so comparing with EXPECT_EQ checks keys,
// values and their order in one step.
Entries entries(const Catalog& c) {
    return Entries(c.begin(), c.end());
}

// Each case gives a TOML text and the flat list it must become. A string loses its quotes, as in
// `Cancelled`. A value of another type is kept as TOML text, so the array `[1, 2]` stays one entry
// and strings inside an array keep their quotes. A table without items adds no entry, and an empty
// text is a valid, empty catalog rather than an error.
TEST(ParseCatalog, FlattensTablesToDottedKeys) {
    struct Case {
        std::string_view name, toml;
        Entries want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"one table", "[job]\ncancelled = \"Cancelled\"\n", {{"job.cancelled", "Cancelled"}}},
             {"nested", "[a.b]\nc = \"x\"\n", {{"a.b.c", "x"}}},
             {"dotted item", "[editor]\nquality.fast = \"Fast\"\n", {{"editor.quality.fast", "Fast"}}},
             {"top-level string", "title = \"T\"\n[x]\ny = \"z\"\n", {{"title", "T"}, {"x.y", "z"}}},
             {"integer", "[t]\nn = 5\n", {{"t.n", "5"}}},
             {"boolean", "[t]\nb = true\n", {{"t.b", "true"}}},
             {"array", "[t]\na = [1, 2]\n", {{"t.a", "[1, 2]"}}},
             {"array of strings", "[t]\na = [\"x\", \"y\"]\n", {{"t.a", "[\"x\", \"y\"]"}}},
             {"float", "[t]\nf = 1.5\n", {{"t.f", "1.5"}}},
             {"date", "[t]\nd = 1979-05-27\n", {{"t.d", "1979-05-27"}}},
             {"empty table", "[empty]\n[t]\nk = \"v\"\n", {{"t.k", "v"}}},
             {"empty text", "", {}},
             // "a" sorts before "a.b": the quoted key is visited last and wins.
             {"same dotted key twice", "\"a.b\" = \"quoted\"\n[a]\nb = \"nested\"\n", {{"a.b", "quoted"}}},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse_catalog(c.toml);
        // Must stop the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(got) << got.error().debug();
        EXPECT_EQ(entries(*got), c.want);
    }
}

// Three kinds of malformed text come first: an unclosed table header, an unclosed string, and
// table `a` defined twice. The shared deep-nesting inputs follow. Both groups must come back as a
// Config error value rather than as an exception or a half-filled catalog.
TEST(ParseCatalog, SyntaxErrorIsAnError) {
    for (std::string_view bad : {"[job\ncancelled = \"x\"\n", "[job]\ncancelled = \"x\n", "[a]\nk = \"1\"\n[a]\n"}) {
        SCOPED_TRACE(bad);
        auto got = parse_catalog(bad);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is<kavrin_core::error::Config>());
    }
    for (const auto& c : kavrin_test::hostile_toml()) {
        SCOPED_TRACE(c.name);
        auto got = parse_catalog(c.text);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is<kavrin_core::error::Config>());
        // The message has to name the depth limit and a line, so a parser that rejects these
        // inputs for some unrelated reason does not pass.
        EXPECT_NE(got.error().display().find("nested deeper than 128 levels"), std::string::npos);
        EXPECT_NE(got.error().display().find("(line "), std::string::npos);
    }
}

// Matching neither folds case, trims spaces nor accepts a longer tag: "UZ", "uz " and "uz-Latn"
// all give nullopt. Choosing a default is left to the I18n constructor.
TEST(Locale, FromCodeIsExact) {
    struct Case {
        std::string_view code;
        std::optional<Locale> want;
    };
    for (const Case& c : std::initializer_list<Case>{{"uz", Locale::Uz},
                                                     {"kaa", Locale::Kaa},
                                                     {"ru", Locale::Ru},
                                                     {"en", Locale::En},
                                                     {"UZ", std::nullopt},
                                                     {" uz", std::nullopt},
                                                     {"uz ", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"de", std::nullopt},
                                                     {"uz-Latn", std::nullopt}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(from_code(c.code), c.want);
    }
    // Round trip through both functions, so a locale listed in kLocales but unknown to from_code
    // fails here.
    for (Locale l : kLocales) EXPECT_EQ(from_code(code(l)), l);
}

// The codes that from_code rejects still have to produce a usable object, with Uz as the default.
// This differs from text lookup, which falls back to English.
TEST(I18n, UnknownLanguageCodeSelectsUzbek) {
    for (std::string_view c : {"UZ", " uz", "", "fr"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(I18n(c).locale, Locale::Uz);
    }
    EXPECT_EQ(I18n("ru").locale, Locale::Ru);
    EXPECT_EQ(I18n("kaa").locale, Locale::Kaa);
    EXPECT_EQ(I18n("en").locale, Locale::En);
}

// Small catalogs in locale order uz, kaa, ru, en.
constexpr std::array<std::string_view, 4> kTexts{
    "[meta]\nnative_name = \"O‘zbekcha\"\n[job]\ncancelled = \"Bekor qilindi\"\n",
    "[job]\ncancelled = \"Biykar etildi\"\n",
    "[meta]\nnative_name = \"Русский\"\n[job]\ncancelled = \"Отменено\"\n",
    "[meta]\nnative_name = \"English\"\n[job]\ncancelled = \"Cancelled\"\nonly_en = \"Only in English\"\n"
    "progress = \"{done} of {total} ({percent}%)\"\n",
};

// Three steps show up with Ru selected: its own text, then the English one for `job.only_en`, then
// the key itself for `job.nowhere`. A missing text therefore appears on screen as its key and is
// not reported as an error.
TEST(I18n, LookupFallsBackToEnglishThenToTheKey) {
    I18n i18n(kTexts, "ru");
    EXPECT_EQ(i18n.t("job.cancelled"), "Отменено");
    EXPECT_EQ(i18n.t("job.only_en"), "Only in English");
    EXPECT_EQ(i18n.t("job.nowhere"), "job.nowhere");
    // An empty key follows the same path: no catalog holds it, so the key comes back, which is the
    // empty string.
    EXPECT_EQ(i18n.t(""), "");

    // The locale is a plain member read at each lookup, so assigning it switches the language at
    // once without parsing the catalogs again.
    i18n.locale = Locale::Kaa;
    EXPECT_EQ(i18n.t("job.cancelled"), "Biykar etildi");
    i18n.locale = Locale::En;
    EXPECT_EQ(i18n.t("job.cancelled"), "Cancelled");
}

TEST(I18n, LookupBorrowsTheCatalogText) {
    I18n i18n(kTexts, "ru");
    std::string_view got = i18n.t("job.cancelled");
    // Compares addresses, not characters: t() must return a view into the string stored in the
    // catalog. Returning a view of a temporary copy would leave callers with a dangling pointer.
    EXPECT_EQ(got.data(), i18n.catalog(Locale::Ru).find("job.cancelled")->second.data());
}

TEST(I18n, BrokenCatalogEmptiesOnlyItsLanguage) {
    auto texts = kTexts;
    // Slot 2 is Russian in the order of kTexts. The header is never closed, so parsing fails for
    // this language alone.
    texts[2] = "[job\ncancelled = ";
    I18n i18n(texts, "ru");
    EXPECT_TRUE(i18n.catalog(Locale::Ru).empty());
    EXPECT_EQ(i18n.catalog(Locale::Uz).size(), 2u);
    EXPECT_EQ(i18n.catalog(Locale::Kaa).size(), 1u);
    // The four English entries are meta.native_name, job.cancelled, job.only_en and job.progress.
    // The sizes show that the other slots kept their full content.
    EXPECT_EQ(i18n.catalog(Locale::En).size(), 4u);
    EXPECT_EQ(i18n.t("job.cancelled"), "Cancelled");
    // With its catalog empty, Russian has no native name to offer, so the locale code stands in
    // for it.
    EXPECT_EQ(i18n.native_name(Locale::Ru), "ru");
}

TEST(I18n, NativeNameHasNoFallback) {
    I18n i18n(kTexts, "en");
    EXPECT_EQ(i18n.native_name(Locale::Uz), "O‘zbekcha");
    EXPECT_EQ(i18n.native_name(Locale::Kaa), "kaa");  // its catalog lacks the key; English is not used
    EXPECT_EQ(i18n.native_name(Locale::En), "English");
}

// Arguments are applied one after another to the growing text. In "applied in order", {done} first
// becomes {total}, and the next argument then turns both {total} into 7, giving "7 of 7". A value
// that contains its own placeholder is not scanned again, which keeps the replacement from running
// forever. Unmatched placeholders and unused arguments are left alone.
TEST(I18n, TfReplacesNamedPlaceholders) {
    I18n i18n(kTexts, "en");
    struct Case {
        std::string_view name;
        std::string_view key;
        std::vector<Arg> args;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"all three", "job.progress", {{"done", "3"}, {"total", "10"}, {"percent", "30"}}, "3 of 10 (30%)"},
             {"no args", "job.progress", {}, "{done} of {total} ({percent}%)"},
             {"unknown name", "job.cancelled", {{"count", "4"}}, "Cancelled"},
             {"missing pair stays", "job.progress", {{"done", "3"}}, "3 of {total} ({percent}%)"},
             {"applied in order", "job.progress", {{"done", "{total}"}, {"total", "7"}}, "7 of 7 ({percent}%)"},
             {"value holding its own placeholder", "job.progress", {{"done", "{done}{done}"}},
              "{done}{done} of {total} ({percent}%)"},
             {"empty value", "job.progress", {{"percent", ""}}, "{done} of {total} (%)"},
             {"missing key", "job.nowhere", {{"n", "1"}}, "job.nowhere"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(i18n.tf(c.key, c.args), c.want);
    }
}

TEST(I18n, TfReplacesEveryOccurrence) {
    // Uzbek is selected but its text is empty, so the template comes from the English slot. Both
    // {n} become 2, while the unclosed `{n` at the end is no placeholder and stays as written.
    I18n i18n({"", "", "", "[a]\nb = \"{n}+{n}={sum} {n\"\n"}, "uz");
    EXPECT_EQ(i18n.tf("a.b", {{"n", "2"}, {"sum", "4"}}), "2+2=4 {n");
}

// Uses the constructor that takes just a language code and so reads the catalogs shipped with the
// program. An edit to these texts has to be matched here.
TEST(I18n, BuiltInCatalogs) {
    I18n i18n("en");
    EXPECT_EQ(i18n.t("app.title"), "Kavrin Desktop");
    EXPECT_EQ(i18n.tf("job.progress", {{"done", "3"}, {"total", "10"}, {"percent", "30"}}), "3 of 10 (30%)");
    EXPECT_EQ(i18n.native_name(Locale::En), "English");
    EXPECT_EQ(i18n.native_name(Locale::Uz), "O‘zbekcha");
    EXPECT_EQ(i18n.native_name(Locale::Kaa), "Qaraqalpaqsha");
    EXPECT_EQ(i18n.native_name(Locale::Ru), "Русский");
}

// The built-in catalogs are read once per run and shared, as the start makes several I18n:
// another one reads nothing, each keeps its own language, and texts stay valid after the
// object they came from is gone.
TEST(I18n, BuiltInCatalogsAreReadOnceAndShared) {
    // Held by pointer so that it can be destroyed in the middle of the test while `second` lives
    // on.
    auto first = std::make_unique<I18n>("en");
    I18n second("ru");
    // Equal addresses prove that both objects look into the same English catalog, although
    // `second` has Russian selected. Equal text would also pass with two separate copies.
    EXPECT_EQ(first->t("app.title").data(), second.catalog(Locale::En).find("app.title")->second.data());
    // The view is taken before the reset and read after it, so it stays valid only if the catalog
    // outlives the I18n object it was asked through.
    const std::string_view english = first->t("job.cancelled");
    first.reset();
    EXPECT_EQ(english, "The task was cancelled.");
    EXPECT_EQ(second.t("job.cancelled"), "Задача отменена.");
}

}  // namespace
}  // namespace kavrin_desktop::i18n
