// Scripts whose letters join and reorder, and emoji sequences, laid out and
// drawn through HarfBuzz: the galley's drawn glyphs are HarfBuzz's shaping of
// the face that serves the text, and the caret stops only at cluster edges.
#include <gtest/gtest.h>

#include <malloc.h>

#include <hb.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/text/context.h"
#include "app/text/freetype_metrics.h"
#include "app/text/galley.h"
#include "app/text/galley_cache.h"
#include "app/text/paint.h"
#include "core/fonts/fallback.h"
#include "tests/app/text/harfbuzz_reference.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop::text;
using kavrin_core::fonts::SystemFallback;
using kavrin_test::reference;
using kavrin_test::Shaped;

Galley laid(TextMetrics& m, const std::string& text, float px) {
    LayoutJob job;
    TextFormat f;
    f.size = px;
    job.append(text, 0.0f, f);
    return layout(m, job);
}

// What the galley draws: each cluster's glyphs, left to right as stored, with their pens.
Shaped drawn(const Galley& g) {
    Shaped out;
    for (const Row& r : g.rows)
        for (const Glyph& glyph : r.glyphs)
            if (glyph.heads_cluster())
                for (std::uint32_t k = 0; k < glyph.drawn_count(); ++k) {
                    out.glyphs.push_back(r.drawn_glyphs()[glyph.drawn_first() + k].glyph);
                    out.x.push_back(glyph.x + r.drawn_glyphs()[glyph.drawn_first() + k].x);
                }
    for (std::size_t at = 0; at <= g.chars; at = g.step_right(at)) {
        out.stops.push_back(at);
        if (at == g.chars) break;
    }
    return out;
}

char32_t first_char(const std::string& s) {
    std::vector<char32_t> c = decode_chars(s);
    return c.empty() ? 0 : c.front();
}

// Conjuncts (क्ष, त्र, न्द), a vowel sign drawn before the consonant it follows (कि), and
// words of Bengali and Tamil: the glyphs and their order are HarfBuzz's, and the caret
// stops at the edges of clusters, never inside one. They were drawn a letter at a time,
// the virama showing.
TEST(ShapedText, IndicWordsAreDrawnAsHarfBuzzShapesThemAndTheCaretStopsAtClusterEdges) {
    auto m = freetype_metrics(interface_definitions());
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> stops;
    };
    const Case cases[] = {
        {"ksha and tra", "क्षत्रिय", {0, 3, 7, 8}},
        {"half na", "हिन्दी", {0, 2, 6}},
        {"i sign", "कि", {0, 2}},
        {"Bengali", "বাংলা", {}},
        {"Tamil", "தமிழ்", {}},
    };
    constexpr float px = 24.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = SystemFallback::shared().face_for(first_char(c.text), false, false, false);
        ASSERT_TRUE(face) << "no installed face for the script";
        const Shaped want = reference(c.text, *face, px);
        const Galley g = laid(*m, c.text, px);
        ASSERT_EQ(g.rows.size(), 1u);
        const Shaped got = drawn(g);
        EXPECT_EQ(got.glyphs, want.glyphs);
        ASSERT_EQ(got.x.size(), want.x.size());
        for (std::size_t i = 0; i < want.x.size(); ++i) EXPECT_NEAR(got.x[i], want.x[i], 0.05f) << i;
        EXPECT_EQ(got.stops, want.stops);
        if (!c.stops.empty()) EXPECT_EQ(got.stops, c.stops);
        // Left steps stop at the same edges; a point anywhere on the row lands on one of them.
        std::vector<std::size_t> back;
        for (std::size_t at = g.chars;; at = g.step_left(at)) {
            back.push_back(at);
            if (at == 0) break;
        }
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, got.stops);
        for (float x = -2.0f; x < g.rect.Max.x + 2.0f; x += 0.5f) {
            const std::size_t at = g.offset_at(ImVec2(x, px * 0.5f));
            EXPECT_TRUE(std::find(got.stops.begin(), got.stops.end(), at) != got.stops.end()) << x << " -> " << at;
        }
        // The width is the shaped word's.
        EXPECT_NEAR(g.rect.GetWidth(), g.rows[0].glyphs.back().x + g.rows[0].glyphs.back().advance, 0.01f);
    }

    // "कि": the vowel sign is drawn left of the consonant it follows in the text.
    const auto face = SystemFallback::shared().face_for(U'क', false, false, false);
    ASSERT_TRUE(face);
    hb_blob_t* blob = hb_blob_create_from_file(face->file.c_str());
    hb_face_t* hf = hb_face_create(blob, face->index);
    hb_font_t* font = hb_font_create(hf);
    hb_codepoint_t ka = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(font, U'क', &ka));
    hb_font_destroy(font);
    hb_face_destroy(hf);
    hb_blob_destroy(blob);
    const Shaped ki = drawn(laid(*m, "कि", px));
    ASSERT_EQ(ki.glyphs.size(), 2u);
    EXPECT_NE(ki.glyphs[0], ka);
    EXPECT_EQ(ki.glyphs[1], ka);
    EXPECT_LT(ki.x[0], ki.x[1]);
}

// Shaped text wraps at spaces and, in a word longer than the row, between clusters: a row
// never begins inside a conjunct, and no row runs past the wrap width.
TEST(ShapedText, RowsWrapAtClusterEdges) {
    auto m = freetype_metrics(interface_definitions());
    std::string unspaced, spaced;
    for (int i = 0; i < 12; ++i) {
        unspaced += "क्षत्रिय";
        spaced += "हिन्दी क्षत्रिय ";
    }
    for (const bool spaces : {false, true}) {
        const std::string& text = spaces ? spaced : unspaced;
        LayoutJob job;
        TextFormat f;
        f.size = 20.0f;
        job.append(text, 0.0f, f);
        job.wrap_width = 120.0f;
        const Galley g = layout(*m, job);
        ASSERT_GT(g.rows.size(), 3u);
        for (std::size_t r = 0; r < g.rows.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_FALSE(g.inside_cluster(g.row_start(r)));
            EXPECT_LE(g.rows[r].width(), 120.0f);
            if (spaces && r > 0) EXPECT_NE(g.rows[r].glyphs.front().ch, U' ');
            if (spaces && r + 1 < g.rows.size()) EXPECT_EQ(g.rows[r].glyphs.back().ch, U' ') << "cut inside a word";
        }
        EXPECT_EQ(g.chars, decode_chars(text).size());
    }
}

// A word whose format changes inside it (a coloured or highlighted part, a spelling mark)
// is shaped part by part, each part in its own format; nothing of it is drawn as loose letters.
TEST(ShapedText, AWordCutBySectionsIsShapedInEachPart) {
    auto m = freetype_metrics(interface_definitions());
    const auto face = SystemFallback::shared().face_for(U'क', false, false, false);
    ASSERT_TRUE(face);
    constexpr float px = 24.0f;
    struct Case {
        const char* name;
        std::vector<std::string> parts;  // formats alternate
    };
    const Case cases[] = {
        {"between clusters", {"क्ष", "त्रिय"}},
        {"inside a conjunct", {"क", "्षत्रिय"}},
        {"three parts", {"हि", "न्दी", "कि"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJob job;
        TextFormat plain, red;
        plain.size = red.size = px;
        red.color = IM_COL32(198, 40, 40, 255);
        std::vector<unsigned> want;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            job.append(c.parts[i], 0.0f, i % 2 ? red : plain);
            for (unsigned id : reference(c.parts[i], *face, px).glyphs) want.push_back(id);
        }
        const Galley g = layout(*m, job);
        ASSERT_EQ(g.rows.size(), 1u);
        EXPECT_EQ(drawn(g).glyphs, want);
        for (const Glyph& glyph : g.rows[0].glyphs) EXPECT_NE(glyph.cluster, 0u) << "a letter drawn on its own";
    }
}

// A flag, a skin tone, a joined family and a heart asked as emoji are each one picture
// of the colour face (a flag was two regional letters), and the caret steps over it whole;
// text around them, and Latin, Cyrillic and Arabic text, is drawn a character at a time.
TEST(ShapedText, EmojiSequencesAreOneGlyphOfTheColourFace) {
    auto m = freetype_metrics(interface_definitions());
    constexpr float px = 20.0f;
    const FontId sans = m->font(kProportional, px);
    struct Case {
        const char* name;
        std::string sequence;
    };
    const Case cases[] = {
        {"flag of Uzbekistan", "\U0001F1FA\U0001F1FF"},
        {"thumbs up, medium skin", "\U0001F44D\U0001F3FD"},
        {"family", "\U0001F469\u200D\U0001F469\u200D\U0001F467"},
        {"red heart as emoji", "\u2764\uFE0F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = SystemFallback::shared().face_for(first_char(c.sequence), false, false, true);
        ASSERT_TRUE(face && face->colour) << "no colour face installed";
        const Shaped want = reference(c.sequence, *face, px);
        ASSERT_EQ(want.glyphs.size(), 1u) << "the colour face has no such sequence";
        const std::string text = "Salom " + c.sequence + "!";
        const Galley g = laid(*m, text, px);
        ASSERT_EQ(g.rows.size(), 1u);
        const Row& row = g.rows[0];
        const Shaped got = drawn(g);
        EXPECT_EQ(got.glyphs, want.glyphs);
        const std::size_t n = decode_chars(c.sequence).size();
        std::vector<std::size_t> stops{0, 1, 2, 3, 4, 5, 6, 6 + n, 7 + n};
        EXPECT_EQ(got.stops, stops);
        ASSERT_TRUE(row.glyphs[6].heads_cluster());
        const DrawnGlyph& d = row.drawn[row.glyphs[6].drawn_first()];
        const GlyphBitmap b = m->rasterise_glyph(sans, d.face, d.glyph);
        EXPECT_TRUE(b.colour);
        EXPECT_GT(static_cast<float>(b.height) * b.scale, 0.7f * px);
        EXPECT_GT(row.glyphs[6].advance, 0.7f * px);
        EXPECT_LT(row.glyphs[6].advance, 1.6f * px);
        for (std::size_t i = 7; i < 6 + n; ++i) EXPECT_EQ(row.glyphs[i].advance, 0.0f);
        // The "!" after it stands right after the picture.
        EXPECT_NEAR(row.glyphs[6 + n].x, row.glyphs[6].x + row.glyphs[6].advance, 0.01f);
    }
    for (const char* plain : {"Salom, dunyo!", "Привет, мир", "مرحبا بالعالم", "\U0001F389\U0001F680"}) {
        const Galley g = laid(*m, plain, px);
        for (const Glyph& glyph : g.rows[0].glyphs) EXPECT_EQ(glyph.cluster, 0u) << plain;
        EXPECT_EQ(g.rows[0].drawn, nullptr) << plain;
    }
}

// Painted, a shaped word gives the atlas glyphs by id: as many pictures as HarfBuzz's
// glyphs (the letters one by one were more, a virama among them).
TEST(ShapedText, AShapedWordIsPaintedFromItsGlyphs) {
    kavrin_test::HeadlessGui gui;
    Context& ctx = Context::current();
    ctx.set_page_store(std::make_unique<FakePageStore>());
    ctx.set_metrics_factory([](const FontDefinitions& defs) { return freetype_metrics(defs); });
    ctx.set_definitions(interface_definitions());
    const std::string word = "क्षत्रिय";
    const auto face = SystemFallback::shared().face_for(U'क', false, false, false);
    ASSERT_TRUE(face);
    const std::size_t glyphs = reference(word, *face, 30.0f).glyphs.size();
    ASSERT_LT(glyphs, decode_chars(word).size());
    int images = -1;
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 200.0f));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        TextFormat f;
        f.size = 30.0f;
        label(ctx, word, f);
        images = (list->VtxBuffer.Size - before) / 4;
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_EQ(images, static_cast<int>(glyphs));
}

// A text of megabytes (one huge paragraph) keeps no glyphs in its rows: each row is laid out
// again when drawn. Its rows are the rows its first 1.9 MB lay out whole, glyph for glyph:
// wrapped and justified rows, line feeds, formats changing mid-row, shaped Devanagari,
// Arabic, tabs and a word longer than a row, across the place where its layout was cut in two.
// A galley laid out keeping no glyphs gives, when asked, the glyphs, drawn
// glyphs, formats, rows and caret stops of the galley laid out whole: plain,
// wrapped and justified text in two sections, joined and shaped scripts,
// emoji, tabs, line feeds and an empty text. Only the last few thousand
// asked for keep theirs.
// The lean galleys of a long document's paragraphs, of one row or two, hold their
// rows, their job and the source that lays them out again, and no block of their
// own for the rows' glyph counts, for a reference to the source or for the job.
TEST(ShapedText, ALeanGalleyOfFewRowsHoldsOnlyItsRowsJobAndSource) {
    constexpr std::size_t kGalleys = 20'000;
    const auto m = std::make_shared<FakeMetrics>();
    for (const float wrap : {1e9f, 120.0f}) {
        SCOPED_TRACE(wrap > 1e8f ? "one row" : "two rows");
        std::vector<Galley> laid;
        laid.reserve(kGalleys);
        const auto heap = [] {
            const struct mallinfo2 mi = mallinfo2();
            return mi.uordblks + mi.hblkhd;
        };
        const std::size_t before = heap();
        for (std::size_t i = 0; i < kGalleys; ++i) {
            LayoutJob job;
            job.append("Satr " + std::to_string(100'000 + i) + ": bir qator matn.", 0.0f, TextFormat{});
            job.wrap_width = wrap;
            laid.push_back(layout_lean(m, std::make_shared<const LayoutJob>(std::move(job))));
        }
        const std::size_t held = std::max(heap(), before) - before;
        ASSERT_EQ(laid.front().rows.size(), wrap > 1e8f ? 1u : 2u);
        EXPECT_EQ(laid.back().rows.back().glyphs.back().ch, U'.');
        // The rows' block, the job's text and section and the source holding the job
        // (about 368 B with the allocator's own words); a block of the job's own is
        // 32 B more, and so is one for the counts or for a reference to the source.
        const std::size_t rows = laid.front().rows.size();
        EXPECT_LE(held, kGalleys * (rows * sizeof(Row) + 384)) << held / kGalleys << " B a galley";
    }
}

TEST(ShapedText, ALeanGalleyIsTheGalleyLaidOutWhole) {
    const std::shared_ptr<TextMetrics> m = freetype_metrics(interface_definitions());
    TextFormat plain, big;
    plain.size = 16.0f;
    big.size = 22.0f;
    big.color = IM_COL32(198, 40, 40, 255);
    struct Case {
        const char* name;
        std::vector<std::string> parts;  // alternately plain and big
        float wrap;
        bool justify;
    };
    const Case cases[] = {
        {"latin", {"Lorem ipsum dolor sit amet"}, 1e9f, false},
        {"wrapped, justified, two sections",
         {"Lorem ipsum dolor sit amet, consectetur ", "adipiscing elit, sed do eiusmod tempor incididunt ut labore"},
         150.0f,
         true},
        {"cyrillic and tabs", {"Привет,	оʻzbek tili!	Қарақалпақ"}, 1e9f, false},
        {"indic", {"हिन्दी क्षत्रिय कि ", "বাংলা தமிழ்"}, 120.0f, false},
        {"arabic", {"مرحبا بالعالم abc"}, 1e9f, false},
        {"emoji", {"a 👍🏽 b 👨‍👩‍👧"}, 1e9f, false},
        {"line feeds", {"one\ntwo\n", "\nthree"}, 1e9f, false},
        {"empty", {""}, 1e9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJob job;
        job.wrap_width = c.wrap;
        job.justify = c.justify;
        for (std::size_t i = 0; i < c.parts.size(); ++i) job.append(c.parts[i], i == 1 ? 3.0f : 0.0f, i % 2 ? big : plain);
        const Galley whole = layout(*m, job);
        const Galley lean = layout_lean(m, std::make_shared<const LayoutJob>(job));
        ASSERT_EQ(lean.rows.size(), whole.rows.size());
        EXPECT_EQ(lean.chars, whole.chars);
        for (std::size_t r = 0; r < whole.rows.size(); ++r) {
            const Row& a = lean.rows[r];
            const Row& b = whole.rows[r];
            EXPECT_TRUE(a.glyphs.kept_elsewhere() || a.glyphs.empty()) << "row " << r;
            ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
            ASSERT_EQ(a.ends_with_newline, b.ends_with_newline) << "row " << r;
            ASSERT_TRUE(a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y && a.rect.Max.x == b.rect.Max.x &&
                        a.rect.Max.y == b.rect.Max.y)
                << "row " << r;
            for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
                const Glyph& x = a.glyphs[i];
                const Glyph& y = b.glyphs[i];
                ASSERT_TRUE(x.ch == y.ch && x.x == y.x && x.advance == y.advance && x.y == y.y &&
                            x.section == y.section && x.cluster == y.cluster)
                    << "row " << r << " glyph " << i;
                ASSERT_TRUE(a.format_of(x) == b.format_of(y)) << "row " << r << " glyph " << i;
                for (std::uint32_t k = 0; x.heads_cluster() && k < x.drawn_count(); ++k) {
                    const DrawnGlyph& p = a.drawn_glyphs()[x.drawn_first() + k];
                    const DrawnGlyph& q = b.drawn_glyphs()[y.drawn_first() + k];
                    ASSERT_TRUE(p.face == q.face && p.glyph == q.glyph && p.x == q.x && p.y == q.y) << "row " << r;
                }
            }
        }
        EXPECT_EQ(drawn(lean).glyphs, drawn(whole).glyphs);
        EXPECT_EQ(drawn(lean).stops, drawn(whole).stops);
        for (float x : {-5.0f, 7.0f, 40.0f, 500.0f})
            EXPECT_EQ(lean.offset_at(ImVec2(x, 8.0f)), whole.offset_at(ImVec2(x, 8.0f))) << x;
    }

    // Asked in turn, many galleys keep the glyphs of the last few thousand only.
    const std::size_t before = kept_lean_layouts();
    {
        std::vector<Galley> many;
        for (int i = 0; i < 6000; ++i) {
            LayoutJob job;
            job.append("satr " + std::to_string(i), 0.0f, plain);
            many.push_back(layout_lean(m, std::make_shared<const LayoutJob>(std::move(job))));
            EXPECT_EQ(many.back().rows.front().glyphs[0].ch, U's');
        }
        EXPECT_LE(kept_lean_layouts(), 4096u);
        EXPECT_EQ(many.front().rows.front().glyphs.back().ch, U'0') << "laid out again after it was let go";
    }
    EXPECT_LE(kept_lean_layouts(), before);
}

TEST(ShapedText, ARowOfAHugeTextLaidOutAgainIsTheRowLaidOutWhole) {
    auto m = freetype_metrics(interface_definitions());
    TextFormat plain, big;
    plain.size = 16.0f;
    big.size = 22.0f;
    big.color = IM_COL32(198, 40, 40, 255);
    const std::string units[] = {"Lorem ipsum dolor sit amet, ", "हिन्दी क्षत्रिय कि ", "مرحبا بالعالم ",
                                 "Привет, oʻzbek tili!\t", std::string(300, 'x') + " ", "end of a line.\n"};
    LayoutJob whole;
    whole.wrap_width = 400.0f;
    whole.justify = true;
    for (std::size_t i = 0; whole.text.size() < std::size_t{2200} << 10; ++i)
        whole.append(units[i % std::size(units)], 0.0f, i % 7 == 3 ? big : plain);
    std::size_t cut = 0;
    while (cut < whole.sections.size() && whole.sections[cut].end < std::size_t{1900} << 10) ++cut;
    const LayoutJob start = sub_job(whole, 0, whole.sections[cut].end);

    const Galley huge = layout(*m, whole);
    const Galley head = layout(*m, start);
    ASSERT_GT(head.rows.size(), 1000u);
    ASSERT_GE(huge.rows.size(), head.rows.size());
    EXPECT_EQ(huge.chars, decode_chars(whole.text).size());
    std::size_t checked = 0, clusters = 0;
    // The head's last row may end differently: the huge text goes on after it.
    for (std::size_t r = 0; r + 1 < head.rows.size(); ++r) {
        const Row& a = huge.rows[r];
        const Row& b = head.rows[r];
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
        ASSERT_EQ(a.ends_with_newline, b.ends_with_newline) << "row " << r;
        ASSERT_TRUE(a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y && a.rect.Max.x == b.rect.Max.x &&
                    a.rect.Max.y == b.rect.Max.y)
            << "row " << r;
        for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
            const Glyph& x = a.glyphs[i];
            const Glyph& y = b.glyphs[i];
            // A row's place is kept; its glyphs' x (and a justified space's width) may differ in the
            // last bits: a wrapped word's are not shifted back from where the whole text had them.
            // Clusters name their drawn glyphs in the row's own store, not the whole text's.
            ASSERT_TRUE(x.ch == y.ch && std::abs(x.x - y.x) < 1e-3f && std::abs(x.advance - y.advance) < 1e-3f &&
                        x.y == y.y && x.section == y.section && x.inside_cluster() == y.inside_cluster() &&
                        x.heads_cluster() == y.heads_cluster() && x.drawn_count() == y.drawn_count())
                << "row " << r << " glyph " << i;
            if (i == 0) ASSERT_TRUE(a.format_of(x) == whole.sections[x.section].format) << "row " << r;
            if (!x.heads_cluster()) continue;
            ++clusters;
            for (std::uint32_t k = 0; k < x.drawn_count(); ++k) {
                const DrawnGlyph& p = a.drawn_glyphs()[x.drawn_first() + k];
                const DrawnGlyph& q = b.drawn_glyphs()[y.drawn_first() + k];
                ASSERT_TRUE(p.face == q.face && p.glyph == q.glyph && p.x == q.x && p.y == q.y) << "row " << r;
            }
        }
        ++checked;
    }
    EXPECT_GT(clusters, 1000u);
    // Rows far apart asked in turn (the caret's and the view's) stay right.
    for (std::size_t r : {std::size_t{3}, head.rows.size() - 2, std::size_t{3}})
        EXPECT_NEAR(huge.rows[r].glyphs[1].x, head.rows[r].glyphs[1].x, 1e-3f);
    EXPECT_EQ(checked + 1, head.rows.size());
}

}  // namespace

namespace {

// Every row's place and every glyph of two galleys, bit for bit.
void expect_same_glyphs(const kavrin_desktop::text::Galley& a, const kavrin_desktop::text::Galley& b) {
    using namespace kavrin_desktop::text;
    ASSERT_EQ(a.rows.size(), b.rows.size());
    ASSERT_EQ(a.chars, b.chars);
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        const Row& p = a.rows[r];
        const Row& q = b.rows[r];
        ASSERT_EQ(p.glyphs.size(), q.glyphs.size()) << "row " << r;
        ASSERT_EQ(p.ends_with_newline, q.ends_with_newline) << "row " << r;
        ASSERT_TRUE(p.rect.Min.x == q.rect.Min.x && p.rect.Min.y == q.rect.Min.y && p.rect.Max.x == q.rect.Max.x &&
                    p.rect.Max.y == q.rect.Max.y)
            << "row " << r;
        for (std::size_t i = 0; i < p.glyphs.size(); ++i) {
            const Glyph& x = p.glyphs[i];
            const Glyph& y = q.glyphs[i];
            ASSERT_TRUE(x.ch == y.ch && x.x == y.x && x.advance == y.advance && x.y == y.y && x.section == y.section &&
                        x.cluster == y.cluster)
                << "row " << r << " glyph " << i;
            ASSERT_TRUE(p.format_of(x) == q.format_of(y)) << "row " << r << " glyph " << i;
            for (std::uint32_t k = 0; x.heads_cluster() && k < x.drawn_count(); ++k) {
                const DrawnGlyph& g = p.drawn_glyphs()[x.drawn_first() + k];
                const DrawnGlyph& h = q.drawn_glyphs()[y.drawn_first() + k];
                ASSERT_TRUE(g.face == h.face && g.glyph == h.glyph && g.x == h.x && g.y == h.y) << "row " << r;
            }
        }
    }
}

}  // namespace

// Sections that share one format record lay out, glyph for glyph, as sections that
// each hold a copy of their own: kerned Latin, shaped Devanagari, joined Arabic, small
// capitals, a drawn mark, a raised section and a leading space, wrapped and justified,
// whole, lean and in a text of megabytes laid out again row by row.
TEST(ShapedText, SectionsSharingAFormatLayOutAsSectionsOfTheirOwn) {
    const std::shared_ptr<TextMetrics> m = freetype_metrics(interface_definitions());
    TextFormat plain, big, capitals, mark, raised;
    plain.size = 16.0f;
    big.size = 22.0f;
    big.color = IM_COL32(198, 40, 40, 255);
    capitals.size = 16.0f;
    capitals.letter_case = LetterCase::SmallCapitals;
    mark.size = 11.0f;
    mark.drawn = "10";
    raised.size = 11.0f;
    raised.valign = VAlign::Top;
    const TextFormat* const formats[] = {&plain, &big, &plain, &capitals, &plain, &mark, &big, &raised};
    const std::string units[] = {"AVATAR To Wa", "ter, ", "हिन्दी क्षत्रिय", " कि ", "مرحبا بالعالم", "x",
                                 " Yo", "2 ", "Привет, oʻzbek tili!\t", "end of a line.\n"};
    struct Case {
        const char* name;
        std::size_t bytes;  // the text repeated to at least this
        float wrap;
        bool justify;
    };
    const Case cases[] = {
        {"one line", 0, 1e9f, false},
        {"wrapped and justified", 4000, 150.0f, true},
        {"megabytes", std::size_t{2200} << 10, 400.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJob shared, apart;
        FormatTable table;
        for (LayoutJob* job : {&shared, &apart}) {
            job->wrap_width = c.wrap;
            job->justify = c.justify;
        }
        for (std::size_t i = 0; i == 0 || shared.text.size() < c.bytes || i < std::size(units); ++i) {
            const TextFormat& f = *formats[i % std::size(formats)];
            const float lead = i == 4 ? 3.0f : 0.0f;
            shared.append(units[i % std::size(units)], lead, table.intern(f));
            apart.append(units[i % std::size(units)], lead, SharedFormat(f));
        }
        ASSERT_EQ(table.size(), 5u);
        ASSERT_NE(apart.sections[0].format.key(), apart.sections[2].format.key());
        ASSERT_EQ(shared.sections[0].format.key(), shared.sections[2].format.key());
        ASSERT_EQ(shared.hash(), apart.hash());
        const Galley a = layout(*m, shared);
        const Galley b = layout(*m, apart);
        expect_same_glyphs(a, b);
        if (c.bytes < std::size_t{1} << 20) {
            const Galley lean = layout_lean(m, std::make_shared<const LayoutJob>(shared));
            expect_same_glyphs(lean, b);
        } else {
            ASSERT_TRUE(a.rows[0].glyphs.kept_elsewhere()) << "laid out again row by row";
        }
    }
}
