#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/text/galley.h"
#include "core/document/edit/chars.h"

namespace {

using namespace kavrin_desktop::text;

LayoutJob job_of(std::string text, float wrap = 1e9f, float px = 10.0f) {
    LayoutJob job;
    TextFormat f;
    f.size = px;
    job.append(text, 0.0f, f);
    job.wrap_width = wrap;
    return job;
}

std::string row_text(const Galley& g, std::size_t row) {
    std::string out;
    for (const Glyph& gl : g.rows[row].glyphs) out.push_back(static_cast<char>(gl.ch));
    return out;
}

TEST(Galley, OneGlyphPerCharacterCountedLikeTheEditingOperations) {
    struct Case {
        const char* name;
        std::string text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ascii", "abc def"},
             {"cyrillic and o-turned", "Привет oʻzbek"},
             {"zero width and tab", "a\u200Bb\tc"},
             {"lines", "one\ntwo\n\nthree\n"},
             {"ill-formed", std::string("a\xC3(b\xE2\x82z\xFF\x80") + "q"},
         }) {
        SCOPED_TRACE(c.name);
        FakeMetrics m;
        Galley g = layout(m, job_of(c.text, 30.0f));
        std::size_t total = 0;
        for (const Row& r : g.rows) total += r.char_count();
        EXPECT_EQ(total, kavrin_core::document::edit::count_chars(c.text));
        EXPECT_EQ(g.chars, total);
    }
    FakeMetrics m;
    Galley g = layout(m, job_of(std::string("a\xC3(b")));
    ASSERT_EQ(g.rows[0].glyphs.size(), 4u);  // a truncated sequence is one U+FFFD
    EXPECT_EQ(g.rows[0].glyphs[1].ch, U'\uFFFD');
    EXPECT_EQ(g.rows[0].glyphs[2].ch, U'(');
}

TEST(Galley, WrapsAfterSpacesAndCutsLongWordsAnywhere) {
    FakeMetrics m;
    // 10 px font: letters 5 px, spaces 2.5 px.
    Galley g = layout(m, job_of("aaaa bbbb cc", 50.0f));
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(row_text(g, 0), "aaaa bbbb ");
    EXPECT_EQ(row_text(g, 1), "cc");
    EXPECT_FLOAT_EQ(g.rows[1].rect.Min.y, 10.0f);
    EXPECT_FLOAT_EQ(g.rows[0].width(), 42.5f);  // the trailing space hangs

    Galley word = layout(m, job_of("abcdefghijklmnopq", 40.0f));
    ASSERT_GE(word.rows.size(), 2u);
    EXPECT_EQ(row_text(word, 0).size(), 8u);  // 8 x 5 px = 40
    EXPECT_FLOAT_EQ(word.rows[1].glyphs[0].x, 0.0f);
}

TEST(Galley, TabIsFourSpacesAndZeroWidthSpaceTakesNoRoom) {
    FakeMetrics m;
    Galley g = layout(m, job_of("\ta\u200Bb"));
    const auto& gl = g.rows[0].glyphs;
    ASSERT_EQ(gl.size(), 4u);
    EXPECT_FLOAT_EQ(gl[0].advance, 10.0f);
    EXPECT_FLOAT_EQ(gl[2].advance, 0.0f);
    EXPECT_FLOAT_EQ(gl[3].x, gl[2].x);
}

// A soft hyphen takes no room inside a row and is a place to break it: a row
// broken there ends with a hyphen's room (drawn as one), and only where that
// hyphen still fits. Every character keeps its glyph and its caret place.
TEST(Galley, ASoftHyphenTakesRoomOnlyWhereItBreaksTheRow) {
    // 10 px font: letters and the hyphen 5 px, spaces 2.5 px; "aaaa " ends at 22.5, "bb" at 32.5.
    const std::string text = "aaaa bb\u00ADcc dd";
    struct Case {
        float wrap;
        const char* first_row;
        float shy_advance;  // of the soft hyphen, wherever it stands
    };
    for (const Case& c : std::initializer_list<Case>{
             {1e9f, "aaaa bb?cc dd", 0.0f},  // inside the row
             {40.0f, "aaaa bb?", 5.0f},      // "cc" overflows: the row breaks at it, the hyphen fits
             {36.0f, "aaaa ", 0.0f},         // the hyphen would overflow: the row breaks at the space
         }) {
        SCOPED_TRACE(c.wrap);
        FakeMetrics m;
        for (const bool lean : {false, true}) {
            SCOPED_TRACE(lean ? "laid again on ask" : "kept");
            const Galley g = lean ? layout_lean(std::make_shared<FakeMetrics>(), job_of(text, c.wrap))
                                  : layout(m, job_of(text, c.wrap));
            EXPECT_EQ(g.chars, 13u);
            std::string first = row_text(g, 0);
            std::replace(first.begin(), first.end(), '\xAD', '?');
            EXPECT_EQ(first, c.first_row);
            std::optional<Glyph> shy;
            for (const Row& r : g.rows)
                for (const Glyph& gl : r.glyphs)
                    if (gl.ch == 0x00AD) shy = gl;
            ASSERT_TRUE(shy);
            EXPECT_FLOAT_EQ(shy->x, 32.5f - (c.wrap == 36.0f ? 22.5f : 0.0f));
            EXPECT_FLOAT_EQ(shy->advance, c.shy_advance);
            if (c.shy_advance > 0.0f) {
                EXPECT_FLOAT_EQ(g.rows[0].width(), 37.5f);
            }
        }
    }
    // A text long enough that each row is laid out again on its own when asked.
    {
        std::string many;
        while (many.size() < (std::size_t{5} << 19)) many += "aaaa bb\u00ADcc ";
        FakeMetrics lm;
        const Galley g = layout(lm, job_of(many, 40.0f));
        int ends = 0, inside = 0;
        for (std::size_t r = 0; r + 1 < 200 && r + 1 < g.rows.size(); ++r)
            for (std::size_t i = 0; i < g.rows[r].glyphs.size(); ++i)
                if (const Glyph& gl = g.rows[r].glyphs[i]; gl.ch == 0x00AD) {
                    const bool last = i + 1 == g.rows[r].glyphs.size();
                    (last ? ends : inside) += 1;
                    EXPECT_FLOAT_EQ(gl.advance, last ? 5.0f : 0.0f) << "row " << r;
                }
        EXPECT_GT(ends, 10);
        EXPECT_GT(inside, 10);
    }
    // Where the hyphen would overflow the row, the word starts the next one even though
    // its rest ("i", narrower than the hyphen) would fit.
    {
        FakeMetrics nm;
        const Galley g = layout(nm, job_of("aaaa bb\u00ADi dd", 36.0f));
        ASSERT_EQ(g.rows.size(), 2u);
        EXPECT_EQ(row_text(g, 0), "aaaa ");
        EXPECT_FLOAT_EQ(g.rows[1].glyphs[2].advance, 0.0f);
    }
    // Inside a row the caret before and after the soft hyphen stands at the same place,
    // and a justified row broken at one ends at its right edge with the hyphen.
    FakeMetrics m;
    const Galley g = layout(m, job_of(text));
    EXPECT_FLOAT_EQ(g.caret_rect(7).Min.x, g.caret_rect(8).Min.x);
    EXPECT_EQ(g.step_right(7), 8u);
    LayoutJob job = job_of("aa bb\u00ADcc dd", 30.0f);
    job.justify = true;
    const Galley j = layout(m, job);
    ASSERT_GE(j.rows.size(), 2u);
    ASSERT_EQ(j.rows[0].glyphs.back().ch, U'\u00AD');
    EXPECT_FLOAT_EQ(j.rows[0].glyphs.back().x + j.rows[0].glyphs.back().advance, 30.0f);
}

TEST(Galley, JustifiesEveryRowButAParagraphsLast) {
    FakeMetrics m;
    LayoutJob job = job_of("aa bb cc dd ee\nff gg", 30.0f);
    job.justify = true;
    Galley g = layout(m, job);
    ASSERT_GE(g.rows.size(), 3u);
    const Row& first = g.rows[0];
    std::size_t last = first.glyphs.size();
    while (last > 0 && first.glyphs[last - 1].ch == U' ') --last;
    EXPECT_FLOAT_EQ(first.glyphs[last - 1].x + first.glyphs[last - 1].advance, 30.0f);
    for (const Row& r : g.rows)
        if (r.ends_with_newline || &r == &g.rows.back()) {
            EXPECT_FLOAT_EQ(r.glyphs[1].x, 5.0f);  // unjustified
        }
}

TEST(Galley, CaretRectsAndHitTestsFollowMovedRows) {
    FakeMetrics m;
    Galley g = layout(m, job_of("abcd\nefgh"));
    ASSERT_EQ(g.rows.size(), 2u);
    g.rows[1].translate(ImVec2(100.0f, 500.0f));  // the second row on another page
    g.update_rect();
    EXPECT_EQ(g.cursor_of(4), (RowCursor{0, 4}));
    EXPECT_EQ(g.cursor_of(5), (RowCursor{1, 0}));
    ImRect caret = g.caret_rect(7);
    EXPECT_FLOAT_EQ(caret.Min.x, 110.0f);
    EXPECT_FLOAT_EQ(caret.Min.y, 510.0f);
    EXPECT_EQ(g.offset_at(ImVec2(111.0f, 515.0f)), 7u);
    EXPECT_EQ(g.offset_at(ImVec2(300.0f, 512.0f)), 9u);
    EXPECT_EQ(g.offset_at(ImVec2(-5.0f, 2.0f)), 0u);
    // Past the end of a wrapped row the caret stays before its last space.
    Galley w = layout(m, job_of("aaaa bbbb", 30.0f));
    ASSERT_EQ(w.rows.size(), 2u);
    EXPECT_EQ(w.offset_at(ImVec2(29.0f, 5.0f)), 4u);
    EXPECT_EQ(w.cursor_of(5), (RowCursor{1, 0}));
}

TEST(Galley, EmptyTextAndEmptyLinesHaveTheirSectionsHeight) {
    FakeMetrics m;
    LayoutJob job = job_of("", 100.0f, 20.0f);
    job.sections[0].format.edit().line_height = 30.0f;
    Galley g = layout(m, job);
    ASSERT_EQ(g.rows.size(), 1u);
    EXPECT_FLOAT_EQ(g.rows[0].height(), 30.0f);
    Galley two = layout(m, job_of("a\n\nb", 100.0f, 20.0f));
    ASSERT_EQ(two.rows.size(), 3u);
    EXPECT_FLOAT_EQ(two.rows[1].height(), 20.0f);
}

TEST(Galley, MixedSizesShareARowBottomUnlessAlignedTop) {
    FakeMetrics m;
    LayoutJob job;
    TextFormat big;
    big.size = 20.0f;
    TextFormat sup;
    sup.size = 10.0f;
    sup.valign = VAlign::Top;
    TextFormat small;
    small.size = 10.0f;
    job.append("A", 0.0f, big);
    job.append("1", 0.0f, sup);
    job.append("b", 3.0f, small);
    Galley g = layout(m, job);
    const auto& gl = g.rows[0].glyphs;
    EXPECT_FLOAT_EQ(g.rows[0].height(), 20.0f);
    EXPECT_FLOAT_EQ(gl[1].y, 0.0f);
    EXPECT_FLOAT_EQ(gl[2].y, 10.0f);
    EXPECT_FLOAT_EQ(gl[2].x, 10.0f + 5.0f + 3.0f);  // leading space
}

}  // namespace

namespace {

TEST(Galley, AMegabyteWithoutSpacesWrapsAnywhere) {
    FakeMetrics m;
    LayoutJob job;
    TextFormat f;
    f.size = 10.0f;
    job.append(std::string(1 << 20, 'x'), 0.0f, f);
    job.wrap_width = 500.0f;
    const Galley g = layout(m, job);
    EXPECT_EQ(g.rows.size(), ((1u << 20) + 99) / 100);  // 100 letters a row
    EXPECT_EQ(g.chars, 1u << 20);
}

}  // namespace

namespace {

LayoutJob cased_job(std::string text, LetterCase letter_case) {
    LayoutJob job = job_of(std::move(text));
    job.sections[0].format.edit().letter_case = letter_case;
    return job;
}

}  // namespace

// ß drawn in capitals is SS: one glyph of both letters' width, so the caret
// goes before or after the typed letter and never between the two S.
TEST(Galley, CapitalsKeepOneGlyphPerTypedCharacter) {
    FakeMetrics m;
    const Galley g = layout(m, cased_job("stra\xC3\x9F" "e", LetterCase::Capitals));
    ASSERT_EQ(g.rows.size(), 1u);
    ASSERT_EQ(g.rows[0].glyphs.size(), 6u);
    EXPECT_EQ(g.chars, 6u);
    const Glyph& sharp = g.rows[0].glyphs[4];
    EXPECT_EQ(sharp.ch, U'\u00DF');
    EXPECT_FLOAT_EQ(sharp.advance, 10.0f) << "two S of 5 px";
    const float mid = sharp.x + sharp.advance / 2.0f;
    for (const auto& [x, offset] : {std::pair{mid - 0.5f, std::size_t{4}}, std::pair{mid + 0.5f, std::size_t{5}},
                                    std::pair{sharp.x + 1.0f, std::size_t{4}},
                                    std::pair{sharp.x + sharp.advance - 1.0f, std::size_t{5}}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(g.offset_at(ImVec2(x, 1.0f)), offset);
    }
    EXPECT_FLOAT_EQ(g.caret_rect(5).Min.x, sharp.x + sharp.advance);
    EXPECT_FLOAT_EQ(g.caret_rect(4).Min.x, sharp.x);
    // Capitals of the letters' own widths: "i" and "l" are 2.5 px typed, I and L 5 px.
    EXPECT_FLOAT_EQ(layout(m, cased_job("il", LetterCase::Capitals)).rows[0].width(), 10.0f);
    // Small capitals: the capital A at full size, b drawn as B at 80 %.
    const Galley small = layout(m, cased_job("Ab", LetterCase::SmallCapitals));
    EXPECT_FLOAT_EQ(small.rows[0].glyphs[0].advance, 5.0f);
    EXPECT_FLOAT_EQ(small.rows[0].glyphs[1].advance, 4.0f);
}

// A format's language and drawn mark are each one stored copy for every format
// naming them, so that the section of each of a long document's paragraphs costs
// no copies of them; equal texts compare, print and hash as before.
TEST(Galley, AFormatsLanguageAndMarkAreStoredOnce) {
    EXPECT_LE(sizeof(TextFormat), 80u);
    TextFormat a, b;
    a.language = std::string("tr");
    b.language = "tr";
    EXPECT_EQ(std::string_view(a.language).data(), std::string_view(b.language).data());
    a.drawn = "ii";
    EXPECT_NE(a, b);
    b.drawn = std::string("i") + "i";
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string_view(a.drawn).data(), std::string_view(b.drawn).data());
    LayoutJob ja, jb;
    ja.append("ab", 0.0f, a);
    jb.append("ab", 0.0f, b);
    EXPECT_EQ(ja.hash(), jb.hash());
    b.drawn = "";
    EXPECT_TRUE(b.drawn.empty());
    EXPECT_EQ(b.drawn, TextFormat{}.drawn);
    EXPECT_NE(ja.hash(), [&] { LayoutJob j; j.append("ab", 0.0f, b); return j.hash(); }());
}

// A note's mark "10" drawn by the one character it stands for: one glyph as wide
// as the label, the caret before or after it, never inside it.
TEST(Galley, ADrawnTextKeepsOneGlyphForItsCharacter) {
    FakeMetrics m;
    LayoutJob job = job_of("ab");
    TextFormat mark;
    mark.size = 10.0f;
    mark.drawn = "10";
    job.append("1", 0.0f, mark);
    job.append("c", 0.0f, job.sections[0].format);
    const Galley g = layout(m, job);
    ASSERT_EQ(g.rows.size(), 1u);
    ASSERT_EQ(g.rows[0].glyphs.size(), 4u);
    const Glyph& drawn = g.rows[0].glyphs[2];
    EXPECT_EQ(drawn.ch, U'1');
    EXPECT_FLOAT_EQ(drawn.advance, layout(m, job_of("10")).rows[0].width());
    EXPECT_FLOAT_EQ(g.rows[0].glyphs[3].x, drawn.x + drawn.advance);
    EXPECT_EQ(g.offset_at(ImVec2(drawn.x + drawn.advance - 1.0f, 1.0f)), 3u);
}

// A long flow's painter looks at the rows on view only, and never misses one that is.
// The caret's row is asked for every frame: in a long galley it is found without
// walking the rows before it, at wrap boundaries, empty lines and the end alike,
// and a galley whose rows were changed since answers by its new rows.
TEST(Galley, ACharactersRowIsFoundWithoutWalkingTheRowsBefore) {
    FakeMetrics m;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += i % 5 == 0 ? "\n" : "line " + std::to_string(i) + (i % 7 == 0 ? " x\n" : "\n");
    Galley g = layout(m, job_of(text, 30.0f));  // some rows wrap (no line feed), some are empty lines
    ASSERT_GT(g.rows.size(), 20000u);
    // Each row's first character and its end, counted here row by row.
    const auto expected = [](const Galley& gl, std::size_t offset) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < gl.rows.size(); ++i) {
            const std::size_t end = start + gl.rows[i].glyphs.size();
            if (offset < end || (offset == end && (gl.rows[i].ends_with_newline || i + 1 == gl.rows.size())))
                return RowCursor{i, offset - start};
            start += gl.rows[i].char_count();
        }
        return RowCursor{gl.rows.size() - 1, gl.rows.back().glyphs.size()};
    };
    const auto probes = [](const Galley& gl) {
        std::vector<std::size_t> at{0, 1, gl.chars / 2, gl.chars - 1, gl.chars, gl.chars + 5};
        std::size_t start = 0;
        for (std::size_t r = 0; r < gl.rows.size(); r += 97) {
            for (std::size_t k = r; k < r + 3 && k < gl.rows.size(); ++k) {
                at.push_back(start);
                at.push_back(start + gl.rows[k].glyphs.size());
                start += gl.rows[k].char_count();
            }
            for (std::size_t k = r + 3; k < r + 97 && k < gl.rows.size(); ++k) start += gl.rows[k].char_count();
        }
        return at;
    };
    // The first ask counts the rows no further than the one it finds.
    std::size_t first_ask = rows_looked_at();
    (void)g.caret_rect(12);
    EXPECT_LE(rows_looked_at() - first_ask, 8u) << "a caret near the start";
    (void)g.caret_rect(g.chars);  // the rest counted once
    for (const std::size_t at : probes(g)) {
        SCOPED_TRACE(at);
        const std::size_t before = rows_looked_at();
        const RowCursor c = g.cursor_of(at);
        EXPECT_LE(rows_looked_at() - before, 4u);
        EXPECT_EQ(c, expected(g, at));
        EXPECT_EQ(g.offset_of(c), std::min(at, g.chars));
    }
    const std::size_t before = rows_looked_at();
    (void)g.caret_rect(g.chars);
    (void)g.row_start(g.rows.size() - 1);
    EXPECT_LE(rows_looked_at() - before, 4u) << "the caret at the end";
    // Rows cut to other lengths, as many as before, and the rect made again: the answers follow them.
    for (std::size_t r = 1000; r + 1 < g.rows.size(); r += 1000) {
        g.rows[r].glyphs = GlyphList(g.rows[r].glyphs.begin(), g.rows[r].glyphs.size() / 2);
        g.rows[r].ends_with_newline = true;
    }
    g.update_rect();
    for (const std::size_t at : probes(g)) EXPECT_EQ(g.cursor_of(at), expected(g, at)) << at;
    // A short galley is walked as ever.
    Galley small = layout(m, job_of("aaaa bbbb cc\nd", 50.0f));
    for (std::size_t at = 0; at <= small.chars; ++at) EXPECT_EQ(small.cursor_of(at), expected(small, at)) << at;
}

TEST(Galley, TheRowsAcrossAHeightAreFoundWithoutWalkingTheRest) {
    FakeMetrics m;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + (i % 7 == 0 ? " x\n" : "\n");
    Galley g = layout(m, job_of(text, 30.0f));  // some lines wrap: rows of one and two lines' height apart
    ASSERT_GT(g.rows.size(), 20000u);
    const auto meeting = [&](float top, float bottom) {
        std::vector<std::size_t> out;
        for (std::size_t r = 0; r < g.rows.size(); ++r)
            if (g.rows[r].rect.Min.y <= bottom && g.rows[r].rect.Max.y >= top) out.push_back(r);
        return out;
    };
    const auto covers = [&](float top, float bottom) {
        const auto [first, end] = g.rows_across(top, bottom);
        for (std::size_t r : meeting(top, bottom))
            if (r < first || r >= end) return false;
        return true;
    };
    struct Band {
        const char* name;
        float top, bottom;
        std::size_t most;  // rows looked at
    };
    const float h = g.rect.Max.y;
    const Band bands[] = {
        {"the first screen", 0.0f, 900.0f, 100},
        {"the middle", h / 2, h / 2 + 900.0f, 100},
        {"the end", h - 900.0f, h, 100},
        {"a row's edge alone", g.rows[500].rect.Max.y, g.rows[500].rect.Max.y, 2},
        {"above the text", -500.0f, -1.0f, 0},
        {"below the text", h + 1.0f, h + 500.0f, 0},
    };
    ASSERT_TRUE(g.rows_descend);
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        const auto [first, end] = g.rows_across(b.top, b.bottom);
        EXPECT_LE(end - first, b.most);
        EXPECT_TRUE(covers(b.top, b.bottom));
    }
    // The second half set beside the first, as a second column: every row is looked at again.
    const std::size_t half = g.rows.size() / 2;
    const float lift = g.rows[half].rect.Min.y;
    for (std::size_t r = half; r < g.rows.size(); ++r) g.rows[r].translate(ImVec2(300.0f, -lift));
    g.update_rect();
    EXPECT_FALSE(g.rows_descend);
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(covers(b.top, b.bottom));
    }
    EXPECT_EQ(g.rows_across(0.0f, 10.0f), (std::pair<std::size_t, std::size_t>{0, g.rows.size()}));
}
