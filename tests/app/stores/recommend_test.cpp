/*
 * Checks which OCR language codes are recommended for a list of languages, and which OCR choice
 * the application context then works with. The first tests use the compiled-in table and
 * recommended_ocr alone, while the later ones build a context over temporary folders. The
 * recommendation is made when the context is constructed and depends on the locale variables, so a
 * test that checks it sets them first. A confirmed choice takes precedence over the settings, and
 * configured languages take precedence over the recommendation.
 */
#include "app/stores/recommend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/kit.h"
#include "core/secrets/memory_store.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::recommend {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::string>;

TEST(RecommendedOcr, TableIsCompiledInWhole) {
    EXPECT_EQ(LOCALE_TABLE.size(), 361u);
    // Pinning both ends as well as the length catches a table cut short or altered there; an edit
    // that changes its size must update 361 too.
    EXPECT_TRUE(LOCALE_TABLE.starts_with("always = [\"eng\"]\n\n[locales]\nuz = [\"uzb\", \"uzb_cyrl\"]\n"));
    EXPECT_TRUE(LOCALE_TABLE.ends_with("hi = [\"hin\"]\n"));
}

TEST(RecommendedOcr, RowsInOrderThenAlwaysEachCodeOnce) {
    struct Case {
        const char* name;
        Codes languages;
        Codes want;
    };
    // For {"ru", "uz"} the row of ru gives rus, the row of uz adds uzb and uzb_cyrl, and the
    // always code eng comes last. A language without a row adds nothing, and a repeated code keeps
    // its first position.
    for (const Case& c : std::vector<Case>{
             {"one row", {"uz"}, {"uzb", "uzb_cyrl", "eng"}},
             {"no OS language", {"", "kaa"}, {"kaa_Latn", "kaa_cyrl", "eng"}},
             {"OS first", {"ru", "uz"}, {"rus", "uzb", "uzb_cyrl", "eng"}},
             {"same language twice", {"uz", "uz"}, {"uzb", "uzb_cyrl", "eng"}},
             {"shared code at its first place", {"tk", "tr"}, {"tur", "eng"}},
             {"no row for English", {"en"}, {"eng"}},
             {"empty code", {""}, {"eng"}},
             {"case-sensitive keys", {"UZ"}, {"eng"}},
             {"subtag not stripped", {"uz_UZ"}, {"eng"}},
             {"nothing", {}, {"eng"}},
             {"always code not repeated", {"zh", "en"}, {"chi_sim", "eng"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommended_ocr(c.languages), c.want);
    }
}

struct Folders {
    kavrin_test::TempDir dir;
    // Must stay declared after dir, because members are initialized in declaration order and this
    // one builds on it.
    kavrin_core::paths::AppPaths paths =
        kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
    Folders() { (void)paths.ensure(); }

    // An empty ocr_languages stands for a user who has configured no OCR languages, which is when
    // the recommendation applies.
    context::AppCtx context(std::string ui_language, std::vector<std::string> ocr_languages = {}) const {
        auto settings = kavrin_core::config::Settings::defaults();
        settings.ui_language = std::move(ui_language);
        settings.ocr.languages = std::move(ocr_languages);
        return context::AppCtx(paths, std::move(settings), jobs::JobRunner([] {}),
                               kavrin_core::secrets::MemoryStore::shared());
    }
};

TEST(OcrChoice, StartUpRecommendsForTheOsLanguageThenTheUiLanguage) {
    struct Case {
        const char* language;  // LANGUAGE; empty: no locale variable set
        Codes want;
    };
    for (const Case& c : std::vector<Case>{
             {"ru", {"rus", "uzb", "uzb_cyrl", "eng"}},
             {"ru_RU.UTF-8", {"rus", "uzb", "uzb_cyrl", "eng"}},
             {"kaa@latin", {"kaa_Latn", "kaa_cyrl", "uzb", "uzb_cyrl", "eng"}},
             {"C", {"uzb", "uzb_cyrl", "eng"}},
             {"", {"uzb", "uzb_cyrl", "eng"}},
         }) {
        SCOPED_TRACE(c.language);
        kavrin_test::ScopedEnv env;
        // The other variables are unset so that the locale of the machine running the test cannot
        // supply a language.
        env.set("LANGUAGE", *c.language ? std::optional<std::string>(c.language) : std::nullopt)
            .set("LC_ALL", std::nullopt)
            .set("LC_MESSAGES", std::nullopt)
            .set("LANG", std::nullopt);
        Folders folders;
        EXPECT_EQ(folders.context("uz").recommended_ocr, c.want);
    }
}

TEST(OcrChoice, SettingsLanguagesElseTheUiLanguagesCodesAlone) {
    kavrin_test::ScopedEnv env;
    env.set("LANGUAGE", "ru");
    Folders folders;
    auto ctx = folders.context("kaa");
    // With LANGUAGE set to ru, a rus in the result would show that the OS language had leaked in.
    const kit::OcrChoice recommended{{"kaa_Latn", "kaa_cyrl", "eng"}, ctx.settings.ocr.variant, ctx.settings.ocr.dpi};
    EXPECT_EQ(ctx.ocr_choice(), recommended) << "the OS language is not used here";
    EXPECT_EQ(kit::OcrChoice::from_settings(ctx.settings), recommended);

    // Configured languages are taken as they stand: no eng is appended.
    ctx.settings.ocr = {{"deu", "rus"}, "fast", 150};
    const kit::OcrChoice configured{{"deu", "rus"}, "fast", 150};
    EXPECT_EQ(ctx.ocr_choice(), configured);
    EXPECT_EQ(kit::OcrChoice::from_settings(ctx.settings), configured);
}

TEST(OcrChoice, ConfirmedChoiceWinsEvenWhenItCannotBeSaved) {
    Folders folders;
    auto ctx = folders.context("uz");
    ASSERT_TRUE(ctx.confirm_ocr({{"rus"}, "best", 300}));
    auto saved = kavrin_core::config::Settings::load(folders.paths);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ocr.languages, Codes{"rus"});
    EXPECT_TRUE(ctx.toasts.items.empty());

    // A file where the config folder should be: not even root can write below it.
    fs::remove_all(folders.paths.config);
    kavrin_test::write_file(folders.paths.config, "not a folder");
    // The failed save is reported through the return value and a toast, yet both the choice and
    // the settings in memory take the new values.
    EXPECT_FALSE(ctx.confirm_ocr({{"uzb", "eng"}, "fast", 200}));
    const kit::OcrChoice confirmed{{"uzb", "eng"}, "fast", 200};
    EXPECT_EQ(ctx.ocr_choice(), confirmed);
    EXPECT_EQ(ctx.settings.ocr, (kavrin_core::config::OcrSettings{{"uzb", "eng"}, "fast", 200}));
    ASSERT_EQ(ctx.toasts.size(), 1u);
    EXPECT_EQ(ctx.toasts.items[0].level, 2);

    // Settings changed afterwards do not override the confirmed choice.
    ctx.settings.ocr.languages = {"deu"};
    EXPECT_EQ(ctx.ocr_choice(), confirmed);
}

}  // namespace
}  // namespace kavrin_desktop::recommend
