#include <gtest/gtest.h>

#include <malloc.h>

#include <optional>
#include <random>
#include <string>

#include "app/text/galley_cache.h"

namespace {

using namespace kavrin_desktop::text;

// Random paragraphs of words, spaces, line feeds and Cyrillic in a few formats.
LayoutJob random_job(std::mt19937& rng) {
    static const char* pieces[] = {"lorem", " ", "ipsum", "\n", "\n\n", "oʻzbek", "Привет", "\t", "aaaaaaaaaaaaaaaaaaaa", " "};
    LayoutJob job;
    job.wrap_width = std::uniform_real_distribution<float>(20.0f, 200.0f)(rng);
    job.justify = rng() % 2 == 0;
    const int sections = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < sections; ++s) {
        std::string text;
        for (int i = static_cast<int>(rng() % 12); i > 0; --i) text += pieces[rng() % std::size(pieces)];
        TextFormat f;
        f.size = 8.0f + static_cast<float>(rng() % 3) * 4.0f;
        if (rng() % 3 == 0) f.line_height = 30.0f;
        if (rng() % 4 == 0) f.valign = VAlign::Top;
        job.append(text, rng() % 5 == 0 ? 7.0f : 0.0f, f);
    }
    return job;
}

TEST(GalleyCache, ParagraphByParagraphEqualsOneLayout) {
    std::mt19937 rng(1234);
    FakeMetrics metrics;
    GalleyCache cache;
    for (int n = 0; n < 300; ++n) {
        const LayoutJob job = random_job(rng);
        SCOPED_TRACE(job.text);
        const Galley whole = layout(metrics, job);
        const Galley cached = cache.layout_paragraphs(metrics, job);
        ASSERT_EQ(cached.rows.size(), whole.rows.size());
        EXPECT_EQ(cached.chars, whole.chars);
        for (std::size_t r = 0; r < whole.rows.size(); ++r) {
            const Row& a = whole.rows[r];
            const Row& b = cached.rows[r];
            ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
            EXPECT_EQ(a.ends_with_newline, b.ends_with_newline);
            EXPECT_NEAR(a.rect.Min.y, b.rect.Min.y, 1e-3);
            EXPECT_NEAR(a.rect.Max.x, b.rect.Max.x, 1e-3);
            for (std::size_t g = 0; g < a.glyphs.size(); ++g) {
                EXPECT_EQ(a.glyphs[g].ch, b.glyphs[g].ch);
                EXPECT_EQ(a.format_of(a.glyphs[g]), b.format_of(b.glyphs[g]));
                EXPECT_NEAR(a.glyphs[g].x, b.glyphs[g].x, 1e-3);
                EXPECT_NEAR(a.glyphs[g].y, b.glyphs[g].y, 1e-3);
            }
        }
        if (n % 10 == 0) cache.end_frame();
    }
}

// Jobs alike but for a section's line spacing (a multiple or an at-least height,
// as two empty paragraphs of one face set single and double) are laid out each as
// its own, never given the other's rows.
TEST(GalleyCache, JobsOfOtherLineSpacingGetTheirOwnLayout) {
    FakeMetrics metrics;
    GalleyCache cache;
    const auto job = [](const std::string& text, std::optional<float> scale, float least) {
        TextFormat f;
        f.size = 12.0f;
        f.line_scale = scale;
        f.line_least = least;
        LayoutJob j;
        j.append(text, 0.0f, f);
        return j;
    };
    for (const std::string text : {"", "abc"}) {
        SCOPED_TRACE(text);
        const LayoutJob jobs[] = {job(text, std::nullopt, 0.0f), job(text, 1.0f, 0.0f), job(text, 2.0f, 0.0f),
                                  job(text, 1.0f, 40.0f)};
        for (const LayoutJob& j : jobs) {
            const Galley fresh = layout(metrics, j);
            const auto cached = cache.layout(metrics, j);
            ASSERT_EQ(cached->rows.size(), fresh.rows.size());
            EXPECT_FLOAT_EQ(cached->rows.front().height(), fresh.rows.front().height());
        }
        EXPECT_NE(cache.layout(metrics, jobs[1])->rows.front().height(),
                  cache.layout(metrics, jobs[2])->rows.front().height());
    }
}

TEST(GalleyCache, KeepsWhatAFrameUsedAndDropsTheRest) {
    FakeMetrics metrics;
    GalleyCache cache;
    LayoutJob a;
    a.append("one\ntwo\nthree", 0.0f, {});
    (void)cache.layout_paragraphs(metrics, a);
    EXPECT_EQ(cache.size(), 3u);
    cache.end_frame();
    LayoutJob b;
    b.append("one\ntwo\nthree!", 0.0f, {});
    const auto before = cache.layout(metrics, [] { LayoutJob j; j.append("one\n", 0.0f, {}); return j; }());
    (void)cache.layout_paragraphs(metrics, b);  // only the edited paragraph is new
    EXPECT_EQ(cache.size(), 4u);
    cache.end_frame();  // "three" was not used
    EXPECT_EQ(cache.size(), 3u);
    cache.end_frame();  // a frame that used nothing
    EXPECT_EQ(cache.size(), 0u);
    (void)before;
}

// A long document's lines, laid out lean, are looked up in the cache but kept in it
// only up to a bound: equal paragraphs met early (the empty ones) still share one
// layout, and the cache does not grow with the document. Other text is kept as ever.
TEST(GalleyCache, KeepsABoundedShareOfALongDocumentsLines) {
    constexpr std::size_t kLines = 100'000;
    FakeMetrics metrics;
    const auto lean = std::make_shared<FakeMetrics>();
    GalleyCache cache;
    const auto line = [](const std::string& text) {
        LayoutJob j;
        j.append(text, 0.0f, {});
        return j;
    };
    const auto empty = cache.layout(metrics, line(""), lean);
    std::shared_ptr<const Galley> last;
    for (std::size_t i = 0; i < kLines; ++i) {
        last = cache.layout(metrics, line("Satr " + std::to_string(i)), lean);
        if (i % 1000 == 0) EXPECT_EQ(cache.layout(metrics, line(""), lean), empty) << "line " << i;
    }
    EXPECT_LE(cache.size(), std::size_t{1} << 16);
    EXPECT_GT(cache.size(), 1000u);
    // A line the cache did not keep is laid out again alike.
    const auto again = cache.layout(metrics, line("Satr " + std::to_string(kLines - 1)), lean);
    ASSERT_EQ(again->rows.size(), last->rows.size());
    EXPECT_EQ(again->chars, last->chars);
    EXPECT_EQ(again->rows[0].rect.Max.x, last->rows[0].rect.Max.x);
    // Whole layouts (the program's own texts) are kept past the bound.
    const auto label = cache.layout(metrics, line("Saqlash"));
    EXPECT_EQ(cache.layout(metrics, line("Saqlash")), label);
}

// A first row asked to stand taller (a list label's) keeps that room and its
// glyphs' place in a long document's lean line, whose glyphs are laid out again
// from the job it keeps, as in the line laid out whole; the rows after it do not.
TEST(GalleyCache, ALeanLineKeepsItsTallerFirstRow) {
    const auto lean = std::make_shared<FakeMetrics>();
    FakeMetrics whole_metrics;
    TextFormat f;
    f.size = 16.0f;
    f.line_scale = 1.0f;
    const SharedFormat format(f);
    const auto line = [&](float above, float below) {
        LayoutJob j;
        j.append("Satr 100001: bir qator matn.", 0.0f, format);
        j.wrap_width = 120.0f;
        j.first_row_above = above;
        j.first_row_below = below;
        return j;
    };
    const Galley plain = layout(whole_metrics, line(0.0f, 0.0f));
    ASSERT_EQ(plain.rows.size(), 2u);
    const float row = plain.rows[0].rect.GetHeight();
    for (const auto& [above, below] : {std::pair{row + 10.0f, 0.0f}, std::pair{0.0f, row + 6.0f}, std::pair{row + 4.0f, row}}) {
        SCOPED_TRACE(::testing::Message() << above << " " << below);
        GalleyCache cache;
        const auto laid = cache.layout(whole_metrics, line(above, below), lean);
        const Galley full = layout(whole_metrics, line(above, below));
        ASSERT_EQ(laid->rows.size(), 2u);
        ASSERT_EQ(full.rows.size(), 2u);
        EXPECT_GT(full.rows[0].rect.GetHeight(), row);
        EXPECT_EQ(full.rows[1].rect.GetHeight(), plain.rows[1].rect.GetHeight());
        for (std::size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(laid->rows[r].rect.Min.y, full.rows[r].rect.Min.y);
            EXPECT_EQ(laid->rows[r].rect.Max.y, full.rows[r].rect.Max.y);
            ASSERT_EQ(laid->rows[r].glyphs.size(), full.rows[r].glyphs.size());
            for (std::size_t k = 0; k < full.rows[r].glyphs.size(); ++k)
                EXPECT_EQ(laid->rows[r].glyphs[k].y, full.rows[r].glyphs[k].y);
        }
    }
}

// The lean layouts the cache hands out for a long document's lines (one row, or
// two when wrapped) keep the galley, its job and the source that lays the rows
// out again in one block beside the rows and the job's own text and section,
// and they still give the glyphs of the line laid out whole.
TEST(GalleyCache, ALongDocumentsLeanLineIsOneBlockBesideItsRows) {
    constexpr std::size_t kLines = 20'000;
    const auto lean = std::make_shared<FakeMetrics>();
    FakeMetrics whole_metrics;
    const auto heap = [] {
        const struct mallinfo2 mi = mallinfo2();
        return mi.uordblks + mi.hblkhd;
    };
    const SharedFormat format = [] {
        TextFormat f;
        f.size = 16.0f;
        f.color = IM_COL32(198, 40, 40, 255);
        return SharedFormat(f);
    }();
    const auto line = [&](std::size_t i, float wrap) {
        LayoutJob j;
        j.append("Satr " + std::to_string(100'000 + i) + ": bir qator matn.", 0.0f, format);
        j.wrap_width = wrap;
        return j;
    };
    const std::size_t kept_before = kept_lean_layouts();
    // Wrapped to (rows): a row's block holds as many rows as the line has, not the
    // room it grew while the rows were made.
    const std::pair<float, std::size_t> wraps[] = {{1e9f, 1}, {120.0f, 2}, {100.0f, 3}, {60.0f, 5}, {30.0f, 10}};
    for (const auto& [wrap, expected_rows] : wraps) {
        SCOPED_TRACE(::testing::Message() << "wrapped at " << wrap);
        std::vector<std::shared_ptr<const Galley>> laid;
        laid.reserve(kLines);
        std::size_t held = 0;
        {
            GalleyCache cache;
            const std::size_t before = heap();
            for (std::size_t i = 0; i < kLines; ++i) laid.push_back(cache.layout(whole_metrics, line(i, wrap), lean));
            // The cache's own entries go: what stays is what the lines hold.
            cache.clear();
            held = std::max(heap(), before) - before;
        }
        const std::size_t rows = laid.front()->rows.size();
        ASSERT_EQ(rows, expected_rows);
        // The block (248 B with the allocator's word, the line's words and format in it) and
        // the rows' block; a galley, a source, a text and a section apart take 112 B more,
        // and rows in a block grown to 4, 8 or 16 of them up to 384 B more.
        EXPECT_LE(held, kLines * (rows * sizeof(Row) + 288)) << held / kLines << " B a line";
        for (const std::size_t i : {std::size_t{0}, kLines / 2, kLines - 1}) {
            const Galley full = layout(whole_metrics, line(i, wrap));
            const Galley& g = *laid[i];
            ASSERT_EQ(g.rows.size(), full.rows.size()) << i;
            EXPECT_EQ(g.chars, full.chars);
            for (std::size_t r = 0; r < g.rows.size(); ++r) {
                EXPECT_TRUE(g.rows[r].glyphs.kept_elsewhere());
                ASSERT_EQ(g.rows[r].glyphs.size(), full.rows[r].glyphs.size());
                EXPECT_EQ(g.rows[r].rect.Max.x, full.rows[r].rect.Max.x);
                for (std::size_t k = 0; k < g.rows[r].glyphs.size(); ++k) {
                    EXPECT_EQ(g.rows[r].glyphs[k].ch, full.rows[r].glyphs[k].ch);
                    EXPECT_EQ(g.rows[r].glyphs[k].x, full.rows[r].glyphs[k].x);
                }
                EXPECT_EQ(&g.rows[r].format_of(g.rows[r].glyphs.back()), &*format);
            }
        }
        // Lines of other shapes: no words, words just filling the room in place, longer
        // ones and several formats kept apart; each glyph in its own format.
        const std::string forty(40, 'x');
        const std::vector<std::vector<std::string>> shapes{
            {""}, {forty}, {forty + "y"}, {"Bir ", "qalin", " so\u02BBz va uzunroq davomi bor satr, ikki qatorga"}};
        for (const auto& parts : shapes) {
            LayoutJob job;
            job.wrap_width = wrap;
            for (std::size_t k = 0; k < parts.size(); ++k) job.append(parts[k], 0.0f, k % 2 == 1 ? format : SharedFormat{});
            const Galley full = layout(whole_metrics, job);
            GalleyCache cache;
            const auto g = cache.layout(whole_metrics, job, lean);
            SCOPED_TRACE(job.text);
            ASSERT_EQ(g->rows.size(), full.rows.size());
            for (std::size_t r = 0; r < g->rows.size(); ++r) {
                ASSERT_EQ(g->rows[r].glyphs.size(), full.rows[r].glyphs.size());
                for (std::size_t k = 0; k < g->rows[r].glyphs.size(); ++k) {
                    const Glyph& a = g->rows[r].glyphs[k];
                    const Glyph& b = full.rows[r].glyphs[k];
                    EXPECT_EQ(a.ch, b.ch);
                    EXPECT_EQ(a.x, b.x);
                    EXPECT_TRUE(g->rows[r].format_of(a) == full.rows[r].format_of(b)) << r << ":" << k;
                }
            }
        }
        // Those laid out again to be asked are let go with their lines.
        EXPECT_GE(kept_lean_layouts(), kept_before + 3);
        laid.clear();
        EXPECT_EQ(kept_lean_layouts(), kept_before);
    }
}

}  // namespace
