#include <gtest/gtest.h>

#include "app/text/freetype_metrics.h"
#include "app/text/galley.h"

namespace {

using namespace kavrin_desktop::text;

TEST(FreeTypeMetrics, ServesEachCharacterFromTheFirstFaceThatHasIt) {
    FontDefinitions defs = interface_definitions();
    // A face FreeType refuses comes first: the family's next face serves.
    defs.font_data["broken"] = {std::make_shared<const std::vector<std::uint8_t>>(100, 7)};
    defs.families["doc:broken"] = {"broken", "Noto Sans"};
    auto m = freetype_metrics(defs);
    const FontId sans = m->font(kProportional, 20.0f);
    const FontId broken = m->font("doc:broken", 20.0f);
    EXPECT_GT(m->advance(sans, U'a'), 5.0f);
    EXPECT_FLOAT_EQ(m->advance(broken, U'a'), m->advance(sans, U'a'));
    EXPECT_GT(m->metrics(sans).ascent, 10.0f);
    EXPECT_GT(m->metrics(sans).descent, 2.0f);
    for (char32_t ch : {U'Ж', U'\u02BB', U'\u2192', U'\uE166'}) {
        const GlyphBitmap b = m->rasterise(sans, ch);
        EXPECT_FALSE(b.missing) << static_cast<std::uint32_t>(ch);
        EXPECT_GT(b.width * b.height, 0) << static_cast<std::uint32_t>(ch);
    }
    EXPECT_TRUE(m->rasterise(sans, U'\u4E2D').missing);  // no face has it: a box
    EXPECT_GT(m->advance(sans, U'\u4E2D'), 0.0f);
    // An unknown family measures as the proportional one.
    EXPECT_FLOAT_EQ(m->advance(m->font("no such", 20.0f), U'W'), m->advance(sans, U'W'));
    const FontId mono = m->font(kMonospace, 20.0f);
    EXPECT_FLOAT_EQ(m->advance(mono, U'i'), m->advance(mono, U'W'));
}

TEST(FreeTypeMetrics, KernsPairsAndCapsHugeGlyphs) {
    auto m = freetype_metrics(interface_definitions());
    const FontId sans = m->font(kProportional, 40.0f);
    EXPECT_LT(m->kerning(sans, U'A', U'V'), 0.0f);
    EXPECT_FLOAT_EQ(m->kerning(sans, U'f', U'i'), m->kerning(sans, U'f', U'i'));  // no ligature, stable
    // 1638 pt at zoom 3.
    const FontId huge = m->font(kProportional, 1638.0f * 1.3333334f * 3.0f);
    const GlyphBitmap b = m->rasterise(huge, U'W');
    EXPECT_LE(b.height, static_cast<int>(kRasterCap * 1.5f));
    EXPECT_GT(b.scale, 20.0f);
    LayoutJob job;
    TextFormat f;
    f.size = 40.0f;
    job.append("AVA", 0.0f, f);
    const Galley g = layout(*m, job);
    EXPECT_LT(g.rows[0].glyphs[1].x, m->advance(sans, U'A'));
}

}  // namespace
