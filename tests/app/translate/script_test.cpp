// Transliteration choices, their labels and the batch conversion through the service.
#include "app/widgets/script.h"

#include <gtest/gtest.h>

#include "../shell/headless.h"
#include "app/icons.h"
#include "core/config/settings.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace script = kavrin_desktop::widgets::script;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;
using kavrin_core::translate::Transliteration;

// The script held in a Transliteration is the one being converted from: kUzLat is labelled "Latin
// → Cyrillic" below.
constexpr Transliteration kUzLat{ScriptLanguage::Uzbek, Script::Latin};
constexpr Transliteration kUzCyr{ScriptLanguage::Uzbek, Script::Cyrillic};
constexpr Transliteration kKaaLat{ScriptLanguage::Karakalpak, Script::Latin};
constexpr Transliteration kKaaCyr{ScriptLanguage::Karakalpak, Script::Cyrillic};

TEST(Script, ChoicesPutTheDocumentsLanguagesFirst) {
    struct Case {
        std::vector<std::string> codes;
        std::vector<Transliteration> order;
    };
    // The order comes out as if each recognised code in turn moved its choice to the front. With
    // "uzb_cyrl" then "kaa_Latn", kUzCyr goes first and kKaaLat then passes it, giving KaaLat,
    // UzCyr, UzLat, KaaCyr. "KAA_CYRL" and "kaa_cyrillic" move nothing, and a repeated code adds
    // no second entry.
    const Case cases[] = {
        {{}, {kUzLat, kUzCyr, kKaaLat, kKaaCyr}},
        {{"uzb", "uzb_cyrl"}, {kUzCyr, kUzLat, kKaaLat, kKaaCyr}},
        {{"uzb_cyrl", "kaa_Latn"}, {kKaaLat, kUzCyr, kUzLat, kKaaCyr}},
        {{"KAA_CYRL", "rus", "kaa_cyrillic"}, {kUzLat, kUzCyr, kKaaLat, kKaaCyr}},
        {{"kaa_cyrl", "kaa_cyrl"}, {kKaaCyr, kUzLat, kUzCyr, kKaaLat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.codes));
        EXPECT_EQ(script::transliteration_choices(c.codes), c.order);
    }
}

TEST(Script, DirectionLabels) {
    kavrin_test::Headless h;
    const auto& i18n = h.ctx().i18n;
    const std::string arrow = kavrin_desktop::icons::kArrowRight;
    EXPECT_EQ(script::direction_label(i18n, kUzLat), "Uzbek: Latin " + arrow + " Cyrillic");
    EXPECT_EQ(script::direction_label(i18n, kKaaCyr), "Karakalpak: Cyrillic " + arrow + " Latin");
}

TEST(Script, TransliterateTextsSendsTheServiceCodesInOneBatch) {
    kavrin_test::TranslateServer server;
    kavrin_test::TempDir dir;
    auto settings = kavrin_core::config::Settings::defaults();
    // The fake server's address goes into the settings before the kit is built from them, so the
    // requests stay on the loopback service.
    settings.translate.base_url = server.base_url();
    const kavrin_desktop::kit::Kit kit{
        kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache"), settings, {}};

    const auto out = script::transliterate_texts(kit, {"salom", "dunyo"}, kKaaCyr, kavrin_core::job::JobContext::silent());
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(*out, (std::vector<std::string>{"SALOM", "DUNYO"}));
    // One call for two texts reaches the server as two request bodies, one per text. The loop
    // checks that both script names are present, not which of them is the source.
    ASSERT_EQ(server.bodies().size(), 2u);
    for (const std::string& body : server.bodies()) {
        EXPECT_NE(body.find("\"kaa_cyrillic\""), std::string::npos) << body;
        EXPECT_NE(body.find("\"kaa_latin\""), std::string::npos) << body;
    }

    auto cancelled = kavrin_core::job::JobContext::silent();
    // The context is cancelled before the call, so the conversion must fail without a request; the
    // count of two is left over from the first call.
    cancelled.cancel.cancel();
    const auto none = script::transliterate_texts(kit, {"x"}, kUzLat, cancelled);
    ASSERT_FALSE(none);
    EXPECT_EQ(server.bodies().size(), 2u) << "nothing sent after a cancel";
}

}  // namespace
