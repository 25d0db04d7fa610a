/*
 * Pins the built-in language catalog to its exact content and checks how catalog text is parsed.
 * The first two tests look at the same catalog as parsed rows and as raw text, so adding, removing
 * or moving a language means changing their numbers. The others give LanguageCatalog::parse small
 * texts of their own, to show which faults are refused and what is ignored.
 */
#include "core/translate/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace kavrin_core::translate {
namespace {

TEST(LanguageCatalog, BuiltinHas205RowsInCatalogOrder) {
    const auto langs = builtin_languages();
    ASSERT_TRUE(langs) << langs.error().display();
    ASSERT_EQ(langs->size(), 205u);
    EXPECT_EQ((*langs)[0], (Language{"eng_Latn", "English"}));
    EXPECT_EQ((*langs)[1], (Language{"rus_Cyrl", "Russian"}));
    EXPECT_EQ((*langs)[2], (Language{"uzn_Latn", "Uzbek"}));
    EXPECT_EQ((*langs)[3], (Language{"kaa", "Karakalpak"}));
    EXPECT_EQ((*langs)[204], (Language{"zul_Latn", "Zulu"}));
    // Not re-sorted: Kazakh directly follows Central Kanuri.
    EXPECT_EQ((*langs)[90].code, "knc_Latn");
    EXPECT_EQ((*langs)[91].code, "kaz_Cyrl");

    // A set drops duplicates, so 205 entries in each mean that no code and no name occurs twice.
    std::set<std::string> codes, names;
    for (const Language& l : *langs) {
        codes.insert(l.code);
        names.insert(l.name);
    }
    EXPECT_EQ(codes.size(), 205u);
    EXPECT_EQ(names.size(), 205u);
    EXPECT_TRUE(codes.count("uzn_Latn") && codes.count("kaa"));  // the default source and target

    // Returns the name for a code, or an empty string if the code is missing, which then fails the
    // comparison.
    const auto find = [&](std::string_view code) {
        for (const Language& l : *langs)
            if (l.code == code) return l.name;
        return std::string();
    };
    EXPECT_EQ(find("acq_Arab"), "Ta\u2019izzi-Adeni Arabic");
    EXPECT_EQ(find("kbp_Latn"), "Kabiy\u00E8");
    EXPECT_EQ(find("nob_Latn"), "Norwegian Bokm\u00E5l");

    // A second call must give the same rows again.
    EXPECT_EQ(builtin_languages().value(), *langs);
}

TEST(LanguageCatalog, BuiltinTextHasItsFixedShape) {
    const std::string_view text = builtin_catalog_text();
    // The size is in bytes, not characters: a letter such as U+00E8 counts as two in UTF-8.
    EXPECT_EQ(text.size(), 10849u);
    // Each row takes three lines and a blank line stands between rows: 205 * 3 + 204 = 819.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 819);
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_TRUE(text.starts_with("[[languages]]\ncode = \"eng_Latn\"\nname = \"English\"\n\n[[languages]]"));
    EXPECT_TRUE(text.ends_with("name = \"Zulu\"\n"));
}

// Each text has one fault, from broken syntax to a value of the wrong type. A missing languages
// key is an error too and not an empty catalog.
TEST(LanguageCatalog, ParseFaultsAreConfigErrors) {
    struct Case {
        std::string_view name, text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"no languages key", "[[other]]\ncode = \"a\"\n"},
             {"languages not an array", "languages = 3\n"},
             {"row without name", "[[languages]]\ncode = \"a\"\n"},
             {"name not a string", "[[languages]]\ncode = \"a\"\nname = 5\n"},
             {"row not a table", "languages = [\"a\"]\n"},
             {"key given twice", "[[languages]]\ncode = \"a\"\ncode = \"b\"\nname = \"c\"\n"},
             {"malformed", "[[languages]\n"},
         }) {
        SCOPED_TRACE(c.name);
        const auto parsed = LanguageCatalog::parse(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.error().is<error::Config>()) << parsed.error().debug();
        EXPECT_TRUE(parsed.error().display().starts_with("configuration error: ")) << parsed.error().display();
    }
}

TEST(LanguageCatalog, ExtraKeysAreDropped) {
    const auto parsed =
        LanguageCatalog::parse("title = \"x\"\n[[languages]]\ncode = \"a_B\"\nname = \"A\"\nflag = true\n");
    ASSERT_TRUE(parsed) << parsed.error().display();
    // Unknown keys are ignored both at the top level (title) and inside a row (flag), so they
    // don't make the text invalid.
    EXPECT_EQ(parsed->languages, (std::vector<Language>{{"a_B", "A"}}));
}

}  // namespace
}  // namespace kavrin_core::translate
