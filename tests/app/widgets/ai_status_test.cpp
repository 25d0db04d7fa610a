// The AI status banner, drawn headless with the real fonts.
#include "app/widgets/ai_status.h"

#include <gtest/gtest.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/jobs.h"
#include "app/widgets/widgets.h"

namespace {

namespace ai_status = kavrin_desktop::widgets::ai_status;
using kavrin_desktop::route::Route;
using kavrin_test::Headless;
using kavrin_test::Panel;

}  // namespace

// Providers are matched exactly, with no trimming and no change of case: "Local" and " local" both
// fall through to the unknown provider. That fallback carries the globe and the internet note, so
// a name that is not recognised never promises that documents stay on the computer.
TEST(AiStatus, ProviderKeysGlyphsAndNotes) {
    struct Case {
        std::string_view provider, key, glyph, note;
    };
    const Case cases[] = {
        {"anthropic", "ai.provider_anthropic", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
        {"openai_compatible", "ai.provider_openai", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
        {"local", "ai.provider_local", kavrin_desktop::icons::kDesktop, "ai.local_note"},
        {"Anthropic", "ai.provider_unknown", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
        {"Local", "ai.provider_unknown", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
        {" local", "ai.provider_unknown", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
        {"", "ai.provider_unknown", kavrin_desktop::icons::kGlobe, "common.needs_internet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(ai_status::provider_key(c.provider), c.key);
        EXPECT_EQ(ai_status::glyph(c.provider), c.glyph);
        EXPECT_EQ(ai_status::note_key(c.provider), c.note);
    }
    // The table compares keys as plain strings; these two show that such keys resolve to real
    // texts.
    Headless h;
    EXPECT_EQ(h.ctx().i18n.t("ai.provider_unknown"), "Unknown provider");
    EXPECT_EQ(h.ctx().i18n.t("ai.local_note"), "Runs on this computer. Your documents do not leave it.");
}

// wrap_lines gives the line number of each item, counted from 0, for item widths, the room on a
// line and the gap between items.
TEST(AiStatus, ItemsWrapWhenTheNextOneDoesNotFit) {
    const float widths[] = {20, 100, 200, 80};
    EXPECT_EQ(ai_status::wrap_lines(widths, 1000, 8), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ai_status::wrap_lines(widths, 344, 8), (std::vector<int>{0, 0, 0, 1}));
    // The item of exactly 100 fits a line of its own but not behind the 20 and its gap, and the
    // 200 is wider than any line yet still gets one.
    EXPECT_EQ(ai_status::wrap_lines(widths, 100, 8), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ai_status::wrap_lines(widths, 10, 8), (std::vector<int>{0, 1, 2, 3})) << "each item gets a line";
}

TEST(AiStatus, TheLinkWrapsInANarrowColumnAndOpensTheSettings) {
    Headless h;
    auto& ctx = h.ctx();
    ctx.settings.ai.provider = "local";
    auto body = [&] { ai_status::banner(ctx); };
    // Looked up on each call, because the window can be found by name only once a frame has
    // created it.
    const auto link_id = [] { return Panel::child(ImGui::FindWindowByName("##panel")->ID, "##ai_change_provider"); };

    Panel wide(900, 200);
    wide.frame(body);
    auto wide_at = wide.find(link_id(), body);
    ASSERT_TRUE(wide_at);
    EXPECT_LT(wide_at->y, 10 + 18 + 20) << "one line in a wide column";

    Panel narrow(420, 260);
    narrow.frame(body);
    auto narrow_at = narrow.find(link_id(), body);
    ASSERT_TRUE(narrow_at);
    EXPECT_GT(narrow_at->y, wide_at->y + 20) << "the link moved to a line below";
    EXPECT_LT(narrow_at->x, 10 + 18 + 40) << "and starts that line";

    // Cleared first, so that the route checked below can only come from this click.
    ctx.pending.reset();
    narrow.click(*narrow_at, body);
    ASSERT_TRUE(ctx.pending);
    EXPECT_EQ(ctx.pending->route, Route::Settings);
    EXPECT_TRUE(ctx.pending->files.empty());
    EXPECT_FALSE(ctx.pending->intent);
}

TEST(AiStatus, AMissingKeyOffersTheSettingsAndOtherFailuresDoNot) {
    using kavrin_desktop::jobs::JobError;
    Headless h;
    auto& ctx = h.ctx();
    const JobError missing = JobError::MissingKey{"anthropic"};
    const JobError other = JobError::Failed{"disk full"};
    // The body draws through this pointer, so pointing it at the other error later changes what
    // the same body shows.
    const JobError* shown = &missing;
    auto body = [&] { ai_status::failure(ctx, *shown); };
    const auto button = [&] {
        return Panel::child(ImGui::FindWindowByName("##panel")->ID,
                            kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kGear, ctx.t("ai.open_settings")));
    };
    Panel panel(700, 200);
    panel.frame(body);
    const auto at = panel.find(button(), body);
    ASSERT_TRUE(at) << "no way to the settings";
    ctx.pending.reset();
    panel.click(*at, body);
    ASSERT_TRUE(ctx.pending);
    EXPECT_EQ(ctx.pending->route, Route::Settings);

    // The button must be gone for an error that the settings cannot cure.
    shown = &other;
    panel.frame(body);
    EXPECT_FALSE(panel.find(button(), body));
}
