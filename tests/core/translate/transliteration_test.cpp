/*
 * Pins the names used for transliteration between Latin and Cyrillic script: the pair of codes for
 * each choice, the language codes recognised, the words for a result's script, and the stored TOML
 * form. A Transliteration holds a language and the script it converts from; the target is the
 * other script of the same language. Lookups answer nullopt for unknown words, while from_toml
 * returns an error that can be shown.
 */
#include "core/translate/transliteration.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kavrin_core::translate {
namespace {

TEST(Transliteration, CodesOfEveryChoice) {
    struct Case {
        Transliteration t;
        std::string_view source, target;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{ScriptLanguage::Uzbek, Script::Latin}, "uz_latin", "uz_cyrillic"},
             {{ScriptLanguage::Uzbek, Script::Cyrillic}, "uz_cyrillic", "uz_latin"},
             {{ScriptLanguage::Karakalpak, Script::Latin}, "kaa_latin", "kaa_cyrillic"},
             {{ScriptLanguage::Karakalpak, Script::Cyrillic}, "kaa_cyrillic", "kaa_latin"},
         }) {
        const auto [source, target] = c.t.codes();
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(target, c.target);
    }
}

TEST(Transliteration, LanguageOfCodeIsExact) {
    for (std::string_view code : {"uz", "uzn_Latn", "uzb_Cyrl"})
        EXPECT_EQ(script_language_of_code(code), ScriptLanguage::Uzbek) << code;
    for (std::string_view code : {"kaa", "kaa_Latn", "kaa_Cyrl"})
        EXPECT_EQ(script_language_of_code(code), ScriptLanguage::Karakalpak) << code;
    // Near misses: other pairings of accepted prefixes and scripts, a bare prefix, changed case
    // and a leading space. None may be matched loosely.
    for (std::string_view code : {"uzn_Cyrl", "uzb_Latn", "uzb", "UZ", "Kaa", " kaa", ""})
        EXPECT_EQ(script_language_of_code(code), std::nullopt) << code;
}

TEST(Transliteration, ResultCaseWords) {
    EXPECT_EQ(script_from_result_case("latin"), Script::Latin);
    EXPECT_EQ(script_from_result_case("cyrill"), Script::Cyrillic);
    // The result word is "cyrill", so the longer "cyrillic" used in the codes is refused here.
    for (std::string_view word : {"cyrillic", "Latin", "", "CYRILL"})
        EXPECT_EQ(script_from_result_case(word), std::nullopt) << word;
    EXPECT_EQ(script_result_case(Script::Cyrillic), "cyrill");
}

TEST(Transliteration, StoredFormRoundTripsAndRefusesBadNames) {
    const Transliteration t{ScriptLanguage::Karakalpak, Script::Cyrillic};
    EXPECT_EQ(t.toml_lines(), "language = \"Karakalpak\"\nfrom = \"Cyrillic\"\n");
    EXPECT_EQ(t.toml_inline(), "{ language = \"Karakalpak\", from = \"Cyrillic\" }");

    // Each choice goes through both the table and the written text, so the two forms cannot drift
    // apart.
    for (const Transliteration& choice : {t, Transliteration{ScriptLanguage::Uzbek, Script::Latin}}) {
        EXPECT_EQ(Transliteration::from_toml(choice.to_toml()).value(), choice);
        EXPECT_EQ(Transliteration::from_toml(toml::parse(choice.toml_lines())).value(), choice);
    }
    EXPECT_EQ(Transliteration::from_toml(toml::parse("language = \"Uzbek\"\nfrom = \"Latin\"\nextra = 1\n")).value(),
              (Transliteration{ScriptLanguage::Uzbek, Script::Latin}));

    // Script names are case-sensitive. The error must quote the refused value and also list both
    // accepted names.
    const auto lower = Transliteration::from_toml(toml::parse("language = \"Uzbek\"\nfrom = \"cyrillic\"\n"));
    ASSERT_FALSE(lower);
    EXPECT_TRUE(lower.error().is<error::Config>());
    EXPECT_NE(lower.error().display().find("cyrillic"), std::string::npos);
    EXPECT_NE(lower.error().display().find("Latin"), std::string::npos);
    EXPECT_NE(lower.error().display().find("Cyrillic"), std::string::npos);

    EXPECT_FALSE(Transliteration::from_toml(toml::parse("from = \"Latin\"\n")));
}

}  // namespace
}  // namespace kavrin_core::translate
