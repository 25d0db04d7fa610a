#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/fonts.h"
#include "app/editor/layout.h"
#include "app/text/freetype_metrics.h"
#include "core/fonts/fallback.h"
#include "tests/app/text/harfbuzz_reference.h"

namespace {

using namespace kavrin_desktop;
using kavrin_core::document::Paragraph;

// A Hindi paragraph in the editor's page flow, over the installed faces as on screen: each
// word's drawn glyphs are HarfBuzz's shaping of it in the face that has Devanagari, and the
// caret cannot stand inside a conjunct. The letters were laid out one by one.
TEST(ShapedFlow, AHindiParagraphIsLaidOutAsHarfBuzzShapesIt) {
    text::Context ctx;
    ctx.set_metrics_factory([](const text::FontDefinitions& defs) { return text::freetype_metrics(defs); });
    const std::vector<std::string> words{"सुप्रभात", "क्षत्रिय", "हिन्दी", "कि"};
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    const std::vector<Paragraph> ps{Paragraph::plain(line)};
    editor::layout::FlowLayout out;
    for (int i = 0; i < 3; ++i) {  // the font registry's hand-over to the next frame
        ctx.begin_frame();
        editor::fonts::install_pending(ctx);
        out = editor::layout::layout_flow(ctx, ps, 600.0f, {}, std::nullopt);
    }
    ASSERT_EQ(out.galley->rows.size(), 1u);
    const text::Row& row = out.galley->rows[0];
    const text::TextFormat& format = row.format_of(row.glyphs[0]);
    const auto face = kavrin_core::fonts::SystemFallback::shared().face_for(U'क', false, false, false);
    ASSERT_TRUE(face);
    std::vector<unsigned> want;
    for (const std::string& w : words)
        for (unsigned id : kavrin_test::reference(w, *face, format.size).glyphs) want.push_back(id);
    std::vector<unsigned> got;
    for (const text::Glyph& g : row.glyphs)
        for (std::uint32_t k = 0; g.heads_cluster() && k < g.drawn_count(); ++k)
            got.push_back(row.drawn[g.drawn_first() + k].glyph);
    EXPECT_EQ(got, want);
    // "क्षत्रिय" starts at 9: no stop at 10 or 11 (inside क्ष).
    EXPECT_EQ(out.galley->step_right(9), 12u);
    EXPECT_TRUE(out.galley->inside_cluster(10));
    EXPECT_TRUE(out.galley->inside_cluster(11));
}

}  // namespace
