// The translation language list, its retry pause, and the combo's pure rules.
#include "app/widgets/language_combo.h"

#include <gtest/gtest.h>

#include <thread>

#include "../home/panel.h"
#include "../shell/headless.h"

namespace {

namespace lc = kavrin_desktop::widgets::language_combo;
using kavrin_core::translate::Language;
using kavrin_test::Headless;
using kavrin_test::Panel;

// The size checks below go through kSome.size(), so the list may grow. The rus_Cyrl entry must
// keep the name "Russian" and no xyz_Latn may be added, because the display-name test relies on
// both.
const std::vector<Language> kSome = {{"eng_Latn", "English"}, {"rus_Cyrl", "Russian"}, {"uzn_Latn", "Northern Uzbek"},
                                     {"kaa", "Karakalpak"}};

TEST(LanguageCombo, MatchesTrimsAndLowerCasesTheQuery) {
    struct Case {
        Language language;
        std::string_view query;
        bool hit;
    };
    // Trimming applies to the ends of the query alone: "ru ss" keeps its inner space and misses,
    // although "russ" would be found in "russian". "Ruski" with "rus_c" can hit through the code
    // only, as the name has no underscore.
    const Case cases[] = {
        {{"rus_Cyrl", "Russian"}, " RUS ", true},       // by name
        {{"xxx_Cyrl", "Other"}, " RUS ", false},
        {{"rus_Cyrl", "Ruski"}, "rus_c", true},         // by code
        {{"rus_Cyrl", "Russian"}, "   ", true},         // only spaces: everything
        {{"rus_Cyrl", "Russian"}, "", true},
        {{"rus_Cyrl", "Russian"}, "ru ss", false},
        {{"ukr_Cyrl", "Українська"}, "УКРАЇН", true},   // Cyrillic lower-casing
        {{"deu_Latn", "Deutsch"}, "DEUTSCH\u3000", true},  // any Unicode white space trimmed
        {{"tur_Latn", "Türkçe"}, "TÜRK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(lc::matches(c.language, c.query), c.hit);
    }
}

TEST(LanguageCombo, DisplayNameAndSourceOptions) {
    EXPECT_EQ(lc::display_name(kSome, "rus_Cyrl"), "Russian");
    // A code that is not in the list comes back unchanged, so this result means the lookup missed.
    EXPECT_EQ(lc::display_name(kSome, "RUS_CYRL"), "RUS_CYRL") << "codes compare exactly";
    EXPECT_EQ(lc::display_name(kSome, "xyz_Latn"), "xyz_Latn");
    EXPECT_EQ(lc::display_name({}, ""), "");

    const auto none = lc::source_options({}, "Detect language");
    EXPECT_EQ(none, (std::vector<Language>{{"auto", "Detect language"}}));
    const auto all = lc::source_options(kSome, "Detect");
    ASSERT_EQ(all.size(), kSome.size() + 1);
    EXPECT_EQ(all.front(), (Language{"auto", "Detect"}));
    EXPECT_EQ(lc::display_name(all, "auto"), "Detect");
    // The three-iterator std::equal reads kSome.size() elements of `all` without a bound of its
    // own, which is why the size check above is an ASSERT.
    EXPECT_TRUE(std::equal(kSome.begin(), kSome.end(), all.begin() + 1));
}

// Polls the list in a frame until its load has ended or `limit` passes.
std::optional<std::span<const Language>> settle(Panel& panel, lc::LanguageList& list,
                                                const kavrin_desktop::context::AppCtx& ctx) {
    // The span does not own its elements, so the list has to outlive the result. The loop gives up
    // after 500 rounds of 5 ms, about 2.5 s, and then returns what the last frame gave.
    std::optional<std::span<const Language>> got;
    for (int i = 0; i < 500; ++i) {
        panel.frame([&] { got = list.ready(ctx); });
        if (!list.loading()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

TEST(LanguageList, LoadsTheBuiltInCatalogOnce) {
    Headless h;
    Panel panel(600, 300);
    lc::LanguageList list;
    list.load(h.ctx());
    // load() must only start the work: the list still counts as loading until a frame has polled
    // it.
    EXPECT_TRUE(list.loading());
    const auto got = settle(panel, list, h.ctx());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 205u);
    EXPECT_EQ(lc::display_name(*got, "rus_Cyrl"), "Russian");
    list.load(h.ctx());
    EXPECT_FALSE(list.loading()) << "a loaded list is kept";
}

TEST(LanguageList, AFailedLoadIsNotStartedAgainWithinFiveSeconds) {
    Headless h;
    Panel panel(600, 300);
    lc::LanguageList list;
    auto now = std::chrono::steady_clock::now();
    // The lambda reads the local by reference, so assigning to `now` moves the list's clock. The
    // real sleeps in settle() do not, and the pause is crossed without waiting.
    list.now = [&now] { return now; };
    int calls = 0;
    bool fail = true;
    // `calls` and `fail` are plain variables shared with the load, so the test reads and changes
    // them only once settle() has seen the load end.
    list.fetch = [&calls, &fail](const kavrin_desktop::kit::Kit&) -> kavrin_core::Result<std::vector<Language>> {
        ++calls;
        if (fail) return std::unexpected(kavrin_core::CoreError::network("unreachable"));
        return kSome;
    };
    list.load(h.ctx());
    EXPECT_FALSE(settle(panel, list, h.ctx()));
    EXPECT_EQ(calls, 1);

    // Within the pause nothing starts, however many frames ask.
    const auto failed = now;
    // 4999 ms is the last millisecond inside the pause.
    for (int ms : {0, 1000, 4999}) {
        now = failed + std::chrono::milliseconds(ms);
        list.load(h.ctx());
        EXPECT_FALSE(list.loading()) << ms;
        panel.frame([&] { EXPECT_FALSE(list.ready(h.ctx())); });
    }
    EXPECT_EQ(calls, 1);

    fail = false;
    // Exactly five seconds is already enough, so the limit is inclusive.
    now = failed + std::chrono::seconds(5);
    list.load(h.ctx());
    EXPECT_TRUE(list.loading());
    const auto got = settle(panel, list, h.ctx());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), kSome.size());
    EXPECT_EQ(calls, 2);
}

}  // namespace
