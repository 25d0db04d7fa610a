#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <set>

#include "app/editor/layout.h"
#include "app/editor/story_show.h"
#include "core/document/document.h"
#include "core/document/edit/flow.h"
#include "tests/support/measure.h"

namespace {

using namespace kavrin_desktop;
using namespace kavrin_desktop::editor::layout;
using kavrin_core::document::Align;
using kavrin_core::document::ListItem;
using kavrin_core::document::ListKind;

constexpr float kPx = 1.3333334f;

// The test font is one em from ascent to descent with no line gap: 1.15 of it.
const float kNormalRow = 11.0f * kPx * 1.15f;

Paragraph para(std::string text, Role role = {}) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format.role = role;
    return p;
}

// Bytes of resident memory `work` adds at its peak over what was resident before
// it, taken in a child process whose peak is first brought down to what it holds
// (not the highest its parent ever stood at); -1 when it returned false or did not run.
template <class Work>
long peak_added(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        long added = -1;
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            const bool reset = std::fputs("5", f) >= 0;
            if (std::fclose(f) == 0 && reset) {
                const long before = kavrin_test::status_kib("VmRSS:");
                if (work()) added = (kavrin_test::status_kib("VmHWM:") - before) * 1024;
            }
        }
        (void)!write(fds[1], &added, sizeof added);
        _exit(0);
    }
    close(fds[1]);
    long added = -1;
    if (child < 0 || read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return added;
}

struct Fixture : ::testing::Test {
    text::Context ctx;
    FlowLayout run(const std::vector<Paragraph>& ps, float wrap = 400.0f, std::optional<Pager> pager = std::nullopt,
                   FlowStyle style = {}) {
        return layout_flow(ctx, ps, wrap, style, std::move(pager));
    }
};

using FlowLayoutTest = Fixture;

TEST_F(FlowLayoutTest, TextMatchesTheFlowTextCharacterForCharacter) {
    std::vector<Paragraph> ps{para("One two"), para(""), para("Uch\u2028to\u2018rt")};
    ps[1].runs.clear();
    ps[0].runs.push_back(Run::note_run(0));
    const FlowLayout out = run(ps, 50.0f);
    std::size_t total = 0;
    for (const auto& r : out.galley->rows) total += r.char_count();
    EXPECT_EQ(total, kavrin_core::document::edit::flow_len(ps));
    EXPECT_EQ(out.galley->chars, total);
}

TEST_F(FlowLayoutTest, SpacingByRoleAndNoneBeforeTheFirstOrAfterTheLast) {
    const FlowLayout out = run({para("a"), para("b", Role::heading(1)), para("c")});
    ASSERT_EQ(out.galley->rows.size(), 3u);
    const auto& rows = out.galley->rows;
    EXPECT_FLOAT_EQ(rows[0].rect.Min.y, 0.0f);
    EXPECT_NEAR(rows[1].rect.Min.y, rows[0].rect.Max.y + 6.0f * kPx + 12.0f * kPx, 1e-3);
    EXPECT_NEAR(rows[2].rect.Min.y, rows[1].rect.Max.y + 4.0f * kPx, 1e-3);
    EXPECT_NEAR(out.galley->rect.Max.y, rows[2].rect.Max.y, 1e-3);  // no space after the last
    // A heading first gets nothing before it.
    const FlowLayout first = run({para("h", Role::heading(2))});
    EXPECT_FLOAT_EQ(first.galley->rows[0].rect.Min.y, 0.0f);
    // Explicit spacing wins.
    Paragraph spaced = para("x");
    spaced.format.space_before = 3.0f;
    const FlowLayout two = run({para("a"), spaced});
    EXPECT_NEAR(two.galley->rows[1].rect.Min.y, two.galley->rows[0].rect.Max.y + 9.0f * kPx, 1e-3);
}

TEST_F(FlowLayoutTest, EmptyParagraphHasItsFirstRunsHeight) {
    Paragraph big = para("");
    big.runs[0].style.edit().size = 20.0f;
    Paragraph none = para("");
    none.runs.clear();
    const FlowLayout out = run({big, none});
    ASSERT_EQ(out.galley->rows.size(), 2u);
    EXPECT_NEAR(out.galley->rows[0].height(), 20.0f * kPx * 1.15f, 1e-3);
    EXPECT_NEAR(out.galley->rows[1].height(), kNormalRow, 1e-3);
}

TEST_F(FlowLayoutTest, FirstLineIndentsAndAlignment) {
    Paragraph hanging = para("aaaa bbbb cccc dddd eeee ffff");
    hanging.format.indent_left = 30.0f;
    hanging.format.first_line = -10.0f;
    Paragraph positive = para("aaaa");
    positive.format.first_line = 15.0f;
    Paragraph listed = para("aaaa");
    listed.format.first_line = 15.0f;
    listed.format.list = ListItem{ListKind::Numbered, 0};
    const FlowLayout out = run({hanging, positive, listed}, 150.0f);
    const auto& rows = out.galley->rows;
    ASSERT_GE(rows.size(), 4u);
    EXPECT_NEAR(rows[0].rect.Min.x, 20.0f * kPx, 1e-3);
    EXPECT_NEAR(rows[1].rect.Min.x, 30.0f * kPx, 1e-3);
    const auto& pos_row = rows[rows.size() - 2];
    EXPECT_NEAR(pos_row.rect.Min.x, 0.0f, 1e-3);
    EXPECT_NEAR(pos_row.glyphs[0].x, 15.0f * kPx, 1e-3);  // leading space
    const auto& list_row = rows.back();
    EXPECT_NEAR(list_row.rect.Min.x, 18.0f * kPx, 1e-3);
    EXPECT_NEAR(list_row.glyphs[0].x, 0.0f, 1e-3);
    ASSERT_EQ(out.decorations.size(), 1u);
    const Marker& m = std::get<Marker>(out.decorations[0]);
    EXPECT_EQ(m.text, "1.");
    EXPECT_EQ(m.row, rows.size() - 1);
    EXPECT_NEAR(m.x, 18.0f * kPx - 8.0f, 1e-3);

    for (Align a : {Align::Center, Align::Right}) {
        Paragraph wide = para("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
        wide.format.align = a;
        wide.format.indent_left = 6.0f;
        Paragraph narrow = para("ab");
        narrow.format.align = a;
        const FlowLayout o = run({wide, narrow}, 100.0f);
        for (std::size_t i = 0; i + 1 < o.galley->rows.size(); ++i)
            EXPECT_GE(o.galley->rows[i].rect.Min.x, 6.0f * kPx - 1e-3);
        const auto& last = o.galley->rows.back();
        const float room = 100.0f - last.width();
        EXPECT_NEAR(last.rect.Min.x, a == Align::Center ? room / 2 : room, 1e-3);
    }
}

TEST_F(FlowLayoutTest, QuoteBarsCoverTheirRows) {
    Paragraph q = para("aaaa bbbb cccc dddd", Role::Quote{});
    const FlowLayout out = run({para("x"), q}, 60.0f);
    ASSERT_EQ(out.decorations.size(), 1u);
    const Bar& bar = std::get<Bar>(out.decorations[0]);
    EXPECT_EQ(bar.rows.first, 1u);
    EXPECT_EQ(bar.rows.second, out.galley->rows.size());
    EXPECT_NEAR(bar.x, 24.0f * kPx - 16.0f, 1e-3);
}

TEST_F(FlowLayoutTest, FootnoteReferencesAndHighlights) {
    Paragraph p = para("ab");
    for (std::size_t i = 0; i < 10; ++i) p.runs.push_back(Run::note_run(i));
    const FlowLayout out = run({p}, 1000.0f);
    const auto& glyphs = out.galley->rows[0].glyphs;
    ASSERT_EQ(glyphs.size(), 12u);
    EXPECT_EQ(glyphs[2].ch, U'1');
    EXPECT_EQ(glyphs[10].ch, U'9');
    // The tenth mark is one glyph drawing its whole label.
    EXPECT_EQ(glyphs[11].ch, U'1');
    EXPECT_EQ(out.galley->rows[0].format_of(glyphs[11]).drawn, "10");
    const auto& sec = out.galley->rows[0].format_of(glyphs[2]);
    EXPECT_NEAR(sec.size, 11.0f * kPx * 0.65f, 1e-3);
    EXPECT_EQ(sec.valign, text::VAlign::Top);
    EXPECT_FALSE(sec.line_height);

    FlowStyle style;
    style.highlights = {{{0, 4}, IM_COL32(1, 0, 0, 255)}, {{2, 6}, IM_COL32(2, 0, 0, 255)}};
    const FlowLayout hl = run({para("abcdefgh")}, 1000.0f, std::nullopt, style);
    const auto& g = hl.galley->rows[0].glyphs;
    auto bg = [&](std::size_t i) {
        return hl.galley->rows[0].format_of(g[i]).background;
    };
    EXPECT_EQ(bg(1), IM_COL32(1, 0, 0, 255));
    EXPECT_EQ(bg(2), IM_COL32(2, 0, 0, 255));  // the later one wins the overlap
    EXPECT_EQ(bg(5), IM_COL32(2, 0, 0, 255));
    EXPECT_EQ(bg(6), 0u);
}

// A note's mark in a nested table's cell shows its label as the text's marks do:
// the number where the numbering is plain, the editor's label where it is not.
TEST_F(FlowLayoutTest, NoteMarksInANestedTableShowTheirLabels) {
    kavrin_core::document::Table inner = kavrin_core::document::Table::grid(1, 2);
    inner.rows[0].cells[0].paragraphs = {para("ichki")};
    Paragraph noted = para("izohli");
    noted.runs.push_back(kavrin_core::document::Run::note_run(1));
    inner.rows[0].cells[1].paragraphs = {noted};
    kavrin_core::document::Run holder;
    holder.text = std::string(kavrin_core::document::kObjectReplacement);
    holder.native = kavrin_core::document::Native{"<w:tbl/>", "ichki", kavrin_core::document::DocFormat::Docx,
                           std::make_shared<const kavrin_core::document::Table>(std::move(inner))};
    Paragraph outer;
    outer.runs.push_back(std::move(holder));
    const auto texts = [](const FlowLayout& out) {
        std::string all;
        for (const Decoration& d : out.decorations)
            if (const auto* object = std::get_if<ObjectText>(&d); object && object->table)
                for (const auto& item : object->table->items)
                    if (const auto* t = std::get_if<kavrin_core::document::pdf_export::item::Text>(&item))
                        all += (all.empty() ? "" : " ") + t->text;
        return all;
    };
    EXPECT_EQ(texts(run({outer})), "ichki izohli 2");
    FlowStyle style;
    style.note_marks = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"1", "ii"});
    EXPECT_EQ(texts(run({outer}, 400.0f, std::nullopt, style)), "ichki izohli ii");
}

// Every pass over a kept memo lays out exactly what a pass without one does,
// whatever changed since the last pass: no paragraph keeps a stale layout.
TEST_F(FlowLayoutTest, APassWithTheLastPassesParagraphsEqualsAFreshOne) {
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&, float&, FlowStyle&)> change;
    };
    const std::vector<Step> steps{
        {"first pass", [](auto&, float&, FlowStyle&) {}},
        {"nothing changed", [](auto&, float&, FlowStyle&) {}},
        {"a letter replaced", [](auto& ps, float&, FlowStyle&) { ps[1].runs[0].text = "gimma delta"; }},
        {"a letter typed", [](auto& ps, float&, FlowStyle&) { ps[1].runs[0].text = "gimmma delta"; }},
        {"a run made bold", [](auto& ps, float&, FlowStyle&) { ps[2].runs[0].style.edit().bold = true; }},
        {"a run made larger", [](auto& ps, float&, FlowStyle&) { ps[0].runs[0].style.edit().size = 20.0f; }},
        {"centred", [](auto& ps, float&, FlowStyle&) { ps[3].format.align = Align::Center; }},
        {"a paragraph added first", [](auto& ps, float&, FlowStyle&) { ps.insert(ps.begin(), para("new one")); }},
        {"the twin edited", [](auto& ps, float&, FlowStyle&) { ps[5].runs[0].text = "twins"; }},
        {"a paragraph removed", [](auto& ps, float&, FlowStyle&) { ps.erase(ps.begin() + 2); }},
        {"highlighted", [](auto&, float&, FlowStyle& st) { st.highlights = {{{14, 17}, IM_COL32(1, 0, 0, 255)}}; }},
        {"highlight moved", [](auto&, float&, FlowStyle& st) { st.highlights = {{{15, 18}, IM_COL32(1, 0, 0, 255)}}; }},
        {"highlight gone", [](auto&, float&, FlowStyle& st) { st.highlights.clear(); }},
        {"narrower", [](auto&, float& wrap, FlowStyle&) { wrap = 60.0f; }},
        {"zoomed", [](auto&, float&, FlowStyle& st) { st.zoom = 1.5f; }},
    };
    std::vector<Paragraph> ps{para("alpha beta"), para("gamma delta"), para("epsilon", Role::heading(1)),
                              para("twin"), para("twin")};
    float wrap = 200.0f;
    FlowStyle style;
    ParagraphMemo memo;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(ps, wrap, style);
        const FlowLayout kept = layout_flow(ctx, ps, wrap, style, std::nullopt, &memo);
        const FlowLayout fresh = layout_flow(ctx, ps, wrap, style, std::nullopt);
        EXPECT_EQ(kept.galley->chars, fresh.galley->chars);
        ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
        for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
            const text::Row& a = kept.galley->rows[r];
            const text::Row& b = fresh.galley->rows[r];
            EXPECT_EQ(a.rect.Min.x, b.rect.Min.x);
            EXPECT_EQ(a.rect.Min.y, b.rect.Min.y);
            EXPECT_EQ(a.rect.Max.x, b.rect.Max.x);
            EXPECT_EQ(a.rect.Max.y, b.rect.Max.y);
            ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
            for (std::size_t g = 0; g < a.glyphs.size(); ++g) {
                EXPECT_EQ(a.glyphs[g].ch, b.glyphs[g].ch);
                EXPECT_EQ(a.glyphs[g].x, b.glyphs[g].x);
                const text::TextFormat& fa = a.format_of(a.glyphs[g]);
                const text::TextFormat& fb = b.format_of(b.glyphs[g]);
                EXPECT_EQ(fa.size, fb.size);
                EXPECT_EQ(fa.background, fb.background);
            }
        }
    }
    std::u32string shown;
    for (const text::Row& row : layout_flow(ctx, ps, wrap, style, std::nullopt, &memo).galley->rows)
        for (const text::Glyph& g : row.glyphs) shown += g.ch;
    EXPECT_NE(shown.find(U"twins"), std::u32string::npos);
}

// A memo knows a paragraph it laid out by its print, not by a copy: any change
// that shows, in any member of the paragraph, its runs or its format, is laid
// out again when no edit hint vouches for the paragraph (an undo, a change made
// elsewhere in the document).
TEST_F(FlowLayoutTest, APassLaysOutAgainEveryParagraphChangedInAnyMember) {
    using kavrin_core::document::Field;
    using kavrin_core::document::LineMeasure;
    using kavrin_core::document::Revision;
    using kavrin_core::document::RevisionKind;
    using kavrin_core::document::Symbol;
    using kavrin_core::document::VerticalAlign;
    const auto base = [] {
        Paragraph mid = para("gamma ");
        mid.runs.push_back(Run::text_run("delta \u0633\u0644\u0627\u0645"));
        return std::vector<Paragraph>{para("alpha beta"), mid, para("omega")};
    };
    using Change = std::function<void(Paragraph&)>;
    const std::vector<std::pair<const char*, Change>> changes{
        {"a letter", [](Paragraph& p) { p.runs[1].text = "delte \u0633\u0644\u0627\u0645"; }},
        {"a run added", [](Paragraph& p) { p.runs.push_back(Run::text_run("!")); }},
        {"bold", [](Paragraph& p) { p.runs[1].style.edit().bold = true; }},
        {"italic", [](Paragraph& p) { p.runs[1].style.edit().italic = true; }},
        {"underline", [](Paragraph& p) { p.runs[1].style.edit().underline = true; }},
        {"strike", [](Paragraph& p) { p.runs[1].style.edit().strike = true; }},
        {"capitals", [](Paragraph& p) { p.runs[1].style.edit().caps = true; }},
        {"small capitals", [](Paragraph& p) { p.runs[1].style.edit().small_caps = true; }},
        {"size", [](Paragraph& p) { p.runs[1].style.edit().size = 16.0f; }},
        {"link", [](Paragraph& p) { p.runs[1].style.edit().link = Symbol("https://example.org"); }},
        {"colour", [](Paragraph& p) { p.runs[1].style.edit().color = kavrin_core::document::Rgb{200, 0, 0}; }},
        {"background", [](Paragraph& p) { p.runs[1].style.edit().highlight = kavrin_core::document::Rgb{255, 255, 0}; }},
        {"width", [](Paragraph& p) { p.runs[1].style.edit().width_scale = 1.5f; }},
        {"language", [](Paragraph& p) { p.runs[1].style.edit().language = Symbol("tr-TR"); }},
        {"raised", [](Paragraph& p) { p.runs[1].style.edit().vertical = VerticalAlign::Superscript; }},
        {"style's size", [](Paragraph& p) { p.runs[1].style.edit().styled.size = 18.0f; }},
        {"style's capitals", [](Paragraph& p) { p.runs[1].style.edit().styled.caps = true; }},
        {"style's weight", [](Paragraph& p) { p.runs[1].style.edit().styled.bold = true; }},
        {"complex script size", [](Paragraph& p) { p.runs[1].style.edit().complex.size = 20.0f; }},
        {"inserted", [](Paragraph& p) { p.runs[1].change = Revision{std::nullopt, RevisionKind::Insertion}; }},
        {"deleted", [](Paragraph& p) { p.runs[1].change = Revision{std::nullopt, RevisionKind::Deletion}; }},
        {"a field", [](Paragraph& p) { p.runs.push_back(Run::field_run(Field::Page)); }},
        {"a note", [](Paragraph& p) { p.runs.push_back(Run::note_run(0)); }},
        {"another note", [](Paragraph& p) { p.runs.push_back(Run::note_run(1)); }},
        {"space before", [](Paragraph& p) { p.format.space_before = 30.0f; }},
        {"space after", [](Paragraph& p) { p.format.space_after = 30.0f; }},
        {"left indent", [](Paragraph& p) { p.format.indent_left = 40.0f; }},
        {"right indent", [](Paragraph& p) { p.format.indent_right = 120.0f; }},
        {"first line", [](Paragraph& p) { p.format.first_line = 30.0f; }},
        {"a list item", [](Paragraph& p) { p.format.list = ListItem{ListKind::Numbered, 1, std::nullopt, false, std::nullopt}; }},
        {"a heading", [](Paragraph& p) { p.format.role = Role::heading(1); }},
        {"a smaller heading", [](Paragraph& p) { p.format.role = Role::heading(3); }},
        {"code", [](Paragraph& p) { p.format.role = Role::Code{}; }},
        {"right aligned", [](Paragraph& p) { p.format.align = Align::Right; }},
        {"style's exact line", [](Paragraph& p) { p.format.resolved.edit().line_measure = LineMeasure{40.0f, false}; }},
        {"style's space before", [](Paragraph& p) { p.format.resolved.edit().space_before = 25.0f; }},
        {"style's indent", [](Paragraph& p) { p.format.resolved.edit().indent_left = 50.0f; }},
        {"style's first line", [](Paragraph& p) { p.format.resolved.edit().first_line = 20.0f; }},
        {"style's alignment", [](Paragraph& p) { p.format.resolved.edit().align = Align::Center; }},
        {"style's size", [](Paragraph& p) { p.format.resolved.edit().size = 22.0f; }},
        {"style's capitals", [](Paragraph& p) { p.format.resolved.edit().caps = true; }},
        {"style's weight", [](Paragraph& p) { p.format.resolved.edit().bold = true; }},
        {"style's slant", [](Paragraph& p) { p.format.resolved.edit().italic = true; }},
        {"style's complex size", [](Paragraph& p) { p.format.resolved.edit().complex.size = 24.0f; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        std::vector<Paragraph> ps = base();
        FlowStyle style;
        ParagraphMemo memo;
        (void)layout_flow(ctx, ps, 200.0f, style, std::nullopt, &memo);
        change(ps[1]);
        const FlowLayout kept = layout_flow(ctx, ps, 200.0f, style, std::nullopt, &memo);
        const FlowLayout fresh = layout_flow(ctx, ps, 200.0f, style, std::nullopt);
        EXPECT_EQ(kept.decorations.size(), fresh.decorations.size());
        bool same = kept.galley->rows.size() == fresh.galley->rows.size();
        for (std::size_t r = 0; same && r < fresh.galley->rows.size(); ++r) {
            const text::Row& a = kept.galley->rows[r];
            const text::Row& b = fresh.galley->rows[r];
            same = a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y &&
                   a.rect.Max.x == b.rect.Max.x && a.rect.Max.y == b.rect.Max.y && a.glyphs.size() == b.glyphs.size();
            for (std::size_t g = 0; same && g < a.glyphs.size(); ++g)
                same = a.glyphs[g].ch == b.glyphs[g].ch && a.glyphs[g].x == b.glyphs[g].x &&
                       a.format_of(a.glyphs[g]) == b.format_of(b.glyphs[g]);
        }
        EXPECT_TRUE(same) << "the changed paragraph kept its old layout";
    }
    // Unchanged, every paragraph keeps its layout.
    std::vector<Paragraph> ps = base();
    ParagraphMemo memo;
    const FlowLayout first = layout_flow(ctx, ps, 200.0f, {}, std::nullopt, &memo);
    ps[0].runs[0].text = "alpha betb";
    const FlowLayout again = layout_flow(ctx, ps, 200.0f, {}, std::nullopt, &memo);
    ASSERT_EQ(first.galley->storage.size(), 3u);
    ASSERT_EQ(again.galley->storage.size(), 3u);
    EXPECT_EQ(first.galley->storage[1], again.galley->storage[1]);
    EXPECT_EQ(first.galley->storage[2], again.galley->storage[2]);
}

// The edits find the caret's paragraph by where the memo's last pass started
// each one: the same paragraph and offset as counting from the flow's start, for
// every character, through empty paragraphs, atoms, line breaks and runs, and past the end.
TEST_F(FlowLayoutTest, TheLastPassesStartsFindEveryCharactersParagraph) {
    Paragraph runs = para("bir ");
    runs.runs.push_back(Run::text_run("\u0438\u043a\u043a\u0438\u2028\u0445"));
    runs.runs.push_back(Run::note_run(0));
    runs.runs.push_back(Run::text_run("uch"));
    Paragraph empty;
    Paragraph object = para("a");
    object.runs.push_back(Run::image_run(0));
    const std::vector<Paragraph> ps{para("o\u2018zbek"), empty, runs, empty, empty, object, para("oxiri")};
    ParagraphMemo memo;
    (void)layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
    ASSERT_EQ(memo.starts.size(), ps.size());
    const std::size_t total = kavrin_core::document::edit::flow_len(ps);
    for (std::size_t at = 0; at <= total + 3; ++at) {
        const auto want = kavrin_core::document::edit::locate(ps, at);
        const auto got = editor::story::locate(ps, &memo.starts, at);
        EXPECT_EQ(got.paragraph, want.paragraph) << "at " << at;
        EXPECT_EQ(got.offset, want.offset) << "at " << at;
    }
    // Starts that are not these paragraphs' are not used.
    const std::vector<Paragraph> fewer(ps.begin(), ps.begin() + 3);
    EXPECT_EQ(editor::story::locate(fewer, &memo.starts, 12).paragraph,
              kavrin_core::document::edit::locate(fewer, 12).paragraph);
}

// Typing pass after pass: each joined galley holds exactly its own pass's
// paragraph layouts, in order, even when it is a galley an earlier pass used,
// and a layout typing replaced is let go once no shown pass holds it.
TEST_F(FlowLayoutTest, TypedPassesHoldOnlyTheirOwnParagraphLayouts) {
    std::vector<Paragraph> ps;
    for (int i = 0; i < 6; ++i) ps.push_back(para("satr " + std::to_string(i)));
    ParagraphMemo memo;
    std::optional<FlowLayout> shown = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
    std::vector<std::weak_ptr<const void>> replaced;
    for (int key = 0; key < 8; ++key) {
        SCOPED_TRACE(key);
        replaced.push_back(memo.entries[3].laid);
        ps[3].runs[0].text += "x";
        FlowLayout typed = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo, Unchanged{3, 2});
        shown = std::move(typed);  // the last pass is no longer shown
        const auto& storage = shown->galley->storage;
        ASSERT_EQ(storage.size(), ps.size());
        for (std::size_t i = 0; i < ps.size(); ++i)
            EXPECT_EQ(storage[i].get(), memo.entries[i].laid.get()) << "paragraph " << i;
        std::u32string row;
        for (const text::Glyph& g : shown->galley->rows[3].glyphs) row += g.ch;
        EXPECT_EQ(row, U"satr 3" + std::u32string(static_cast<std::size_t>(key) + 1, U'x'));
    }
    // One pass shown, its layouts in the memo: every replaced one went, in any idle galley too
    // (once the galley cache forgets the frames that laid them out).
    ctx.galleys().end_frame();
    ctx.galleys().end_frame();
    shown.reset();
    ps[3].runs[0].text += "y";
    shown = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo, Unchanged{3, 2});
    EXPECT_EQ(shown->galley->storage.size(), ps.size());
    for (std::size_t k = 0; k < replaced.size(); ++k) EXPECT_TRUE(replaced[k].expired()) << "layout " << k;
}

// A long flow's paragraph layouts hold no glyphs of their own: only the rows a
// query asks for (on view, the caret's) lay theirs out again, and they show what
// a whole layout shows. A short flow keeps its glyphs.
TEST_F(FlowLayoutTest, ALongFlowsParagraphsHoldNoGlyphsUntilAsked) {
    auto held_glyphs = [](const ParagraphMemo& memo) {
        std::size_t held = 0;
        for (const ParagraphLayout& e : memo.entries)
            for (const text::Row& r : e.laid->rows)
                if (!r.glyphs.kept_elsewhere()) held += r.glyphs.size();
        return held;
    };
    std::vector<Paragraph> ps;
    for (int i = 0; i < 3000; ++i) ps.push_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    ParagraphMemo memo;
    const FlowLayout long_flow = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
    EXPECT_EQ(held_glyphs(memo), 0u);
    ASSERT_EQ(long_flow.galley->rows.size(), ps.size());
    for (std::size_t i : {std::size_t{0}, std::size_t{1500}, ps.size() - 1}) {
        std::u32string row;
        for (const text::Glyph& g : long_flow.galley->rows[i].glyphs) row += g.ch;
        const std::string want = "Satr " + std::to_string(i) + ": bir qator matn.";
        EXPECT_EQ(row, std::u32string(want.begin(), want.end())) << "paragraph " << i;
    }
    // Typing keeps it so.
    ps[1500].runs[0].text += "x";
    const FlowLayout typed = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo, Unchanged{1500, 1499});
    EXPECT_EQ(held_glyphs(memo), 0u);
    EXPECT_EQ(typed.galley->rows[1500].glyphs.back().ch, U'x');

    std::vector<Paragraph> few;
    for (int i = 0; i < 10; ++i) few.push_back(para("Qisqa " + std::to_string(i) + ": bir qator matn."));
    ParagraphMemo short_memo;
    (void)layout_flow(ctx, few, 300.0f, {}, std::nullopt, &short_memo);
    EXPECT_GT(held_glyphs(short_memo), 200u);
}

// The records a long flow's memo keeps between passes (each paragraph's layout
// record and placement, where it starts, the joined galleys' rows) stay near one
// set a paragraph: no spare sets and no idle galley's room, over whole passes,
// keys laid in place, a new paragraph and another width. Each pass still gives a
// fresh pass's rows.
TEST_F(FlowLayoutTest, ALongFlowsMemoKeepsOneSetOfRecordsAParagraph) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMid = kCount / 2;
    const auto record_bytes = [](const ParagraphMemo& m) {
        std::size_t b = (m.entries.capacity() + m.spare.capacity()) * sizeof(ParagraphLayout) +
                        (m.placements.capacity() + m.spare_placements.capacity()) * sizeof(Placement) +
                        m.starts.capacity() * sizeof(std::size_t);
        for (const auto& g : m.galleys)
            b += g->rows.capacity() * sizeof(text::Row) + g->storage.capacity() * sizeof(std::shared_ptr<const void>);
        return b;
    };
    // A paragraph's record holds no room for highlights when none reach it.
    EXPECT_LE(sizeof(ParagraphLayout), 64u);
    std::vector<Paragraph> ps;
    ps.reserve(kCount + 1);
    for (std::size_t i = 0; i < kCount; ++i) ps.push_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    struct Step {
        const char* what;
        std::function<void()> change;
        float wrap;
        std::function<Unchanged()> unchanged;  // none: a whole pass
        bool in_place;
    };
    const auto key = [&](std::size_t at, const char* letter) {
        return [&, at, letter] { ps[at].runs[0].text += letter; };
    };
    const auto around = [&](std::size_t at) { return [&, at] { return Unchanged{at, ps.size() - at - 1}; }; };
    const std::vector<Step> steps{
        {"the first pass", [] {}, 300.0f, nullptr, false},
        {"a letter in the middle", key(kMid, "a"), 300.0f, around(kMid), true},
        {"another width", [] {}, 240.0f, nullptr, false},
        {"a Cyrillic letter there", key(kMid, "\u0436"), 240.0f, around(kMid), true},
        {"a new paragraph", [&] { ps.insert(ps.begin() + kMid, para("Yangi")); }, 240.0f,
         [&] { return Unchanged{kMid, ps.size() - kMid - 1}; }, false},
        {"a letter after it", key(kMid + 1, "b"), 240.0f, around(kMid + 1), true},
        {"the first width again", [] {}, 300.0f, nullptr, false},
        {"a letter at the end", key(kCount, "z"), 300.0f, around(kCount), true},
    };
    ParagraphMemo memo;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::size_t rows = 0, chars = 0;
        {
            const FlowLayout laid = layout_flow(ctx, ps, step.wrap, {}, std::nullopt, &memo,
                                                step.unchanged ? step.unchanged() : Unchanged{});
            rows = laid.galley->rows.size();
            chars = laid.galley->chars;
        }
        if (step.in_place) {
            EXPECT_LE(memo.visited, 16u);
        }
        EXPECT_LE(record_bytes(memo), 256 * ps.size());
        const FlowLayout fresh = layout_flow(ctx, ps, step.wrap, {}, std::nullopt);
        EXPECT_EQ(rows, fresh.galley->rows.size());
        EXPECT_EQ(chars, fresh.galley->chars);
    }
}

// Once the fonts change, a long flow's pass lets go of the last pass's paragraph
// layouts before it makes new ones: the two sets are never held at once.
TEST_F(FlowLayoutTest, ALongFlowLaidUnderNewFontsHoldsOneSetOfLayouts) {
    struct Watch {
        std::vector<std::weak_ptr<const text::Galley>> old;
        bool armed = false;
        std::optional<std::size_t> alive;  // old layouts held when the new pass measured its first letter
    };
    // The fake font, noting what is still held when the pass first measures.
    class Watching final : public text::TextMetrics {
    public:
        explicit Watching(Watch& w) : w_(w) {}
        text::FontId font(std::string_view family, float px) override { return fake_.font(family, px); }
        text::FontMetrics metrics(text::FontId f) override { return fake_.metrics(f); }
        float advance(text::FontId f, char32_t ch) override {
            if (w_.armed && !w_.alive)
                w_.alive = static_cast<std::size_t>(std::count_if(w_.old.begin(), w_.old.end(),
                                                                  [](const auto& g) { return !g.expired(); }));
            return fake_.advance(f, ch);
        }
        text::GlyphBitmap rasterise(text::FontId f, char32_t ch) override { return fake_.rasterise(f, ch); }

    private:
        Watch& w_;
        text::FakeMetrics fake_;
    };
    Watch watch;
    std::vector<Paragraph> ps;
    for (int i = 0; i < 3000; ++i) ps.push_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    ParagraphMemo memo;
    std::size_t rows = 0;
    {
        const FlowLayout first = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
        rows = first.galley->rows.size();
    }
    for (const ParagraphLayout& e : memo.entries) watch.old.push_back(e.laid);
    ctx.set_metrics_factory([&](const text::FontDefinitions&) { return std::make_unique<Watching>(watch); });
    watch.armed = true;
    const FlowLayout again = layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
    ASSERT_TRUE(watch.alive);
    EXPECT_EQ(*watch.alive, 0u);
    EXPECT_EQ(again.galley->rows.size(), rows);
    EXPECT_EQ(memo.entries.size(), ps.size());
    EXPECT_TRUE(std::all_of(watch.old.begin(), watch.old.end(), [](const auto& g) { return g.expired(); }));
}

// A long flow of one-line paragraphs in a few formats (plain, bold, one line
// highlighted) holds each format once for all its paragraphs' jobs, not a record
// in every paragraph, through whole passes and keys laid in place; the heap the
// laid flow holds stays within a bound a paragraph.
TEST_F(FlowLayoutTest, ALongFlowsParagraphsShareTheirFormats) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMid = kCount / 2;
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    std::vector<Paragraph> ps;
    ps.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        ps.push_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
        if (i % 3 == 0) ps.back().runs[0].style.edit().bold = true;
    }
    FlowStyle style;
    const std::size_t at = 40 * 100;
    style.highlights = {{{at, at + 5}, IM_COL32(255, 230, 0, 255)}};
    const auto records = [](const ParagraphMemo& m) {
        std::set<const void*> kept;
        for (const ParagraphLayout& e : m.entries)
            for (const text::Row& r : e.laid->rows)
                for (std::uint32_t k = 0; k < r.section_count; ++k) kept.insert(r.sections[k].format.key());
        return kept.size();
    };
    // The faces and caches a first layout loads are not the flow's: loaded before counting,
    // so the bound holds whether the test runs alone or after others.
    {
        std::vector<Paragraph> few{para("Isitish bir"), para("Isitish ikki")};
        few[1].runs[0].style.edit().bold = true;
        layout_flow(ctx, few, 300.0f, {}, std::nullopt, nullptr);
    }
    const std::size_t before = heap();
    {
        ParagraphMemo memo;
        FlowLayout laid = layout_flow(ctx, ps, 300.0f, style, std::nullopt, &memo);
        const std::size_t held = heap() - before;
        EXPECT_LE(records(memo), 4u) << "plain, bold and the highlighted stretch's";
        EXPECT_LE(held, kCount * 672) << held / kCount << " B a paragraph";
        ps[kMid].runs[0].text += "a";
        laid = {};
        laid = layout_flow(ctx, ps, 300.0f, style, std::nullopt, &memo, Unchanged{kMid, kCount - kMid - 1});
        EXPECT_LE(records(memo), 5u) << "the typed line's own";
        laid = {};
        laid = layout_flow(ctx, ps, 240.0f, style, std::nullopt, &memo);
        EXPECT_LE(records(memo), 4u) << "a whole pass at another width";
        const FlowLayout fresh = layout_flow(ctx, ps, 240.0f, style, std::nullopt);
        ASSERT_EQ(laid.galley->rows.size(), fresh.galley->rows.size());
        for (std::size_t r = 0; r < fresh.galley->rows.size(); r += 997) {
            const text::Row& a = laid.galley->rows[r];
            const text::Row& b = fresh.galley->rows[r];
            ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << r;
            for (std::size_t g = 0; g < a.glyphs.size(); ++g) EXPECT_TRUE(a.format_of(a.glyphs[g]) == b.format_of(b.glyphs[g]));
        }
    }
}

// The layout jobs a flow keeps name their faces by one stored name each, not a
// copy of it in every paragraph's format.
TEST_F(FlowLayoutTest, TheParagraphsJobsShareTheirFaceNames) {
    std::vector<Paragraph> ps;
    for (int i = 0; i < 500; ++i) {
        Paragraph p = para("Satr " + std::to_string(i) + " ");
        p.runs.push_back(p.runs.front());
        p.runs.back().text = "qalin";
        p.runs.back().style.edit().bold = i % 2 == 0;
        ps.push_back(std::move(p));
    }
    ParagraphMemo memo;
    (void)layout_flow(ctx, ps, 300.0f, {}, std::nullopt, &memo);
    std::set<std::string> names;
    std::set<const char*> stored;
    for (const ParagraphLayout& e : memo.entries)
        for (const text::Section& s : e.laid->job->sections) {
            names.insert(std::string(std::string_view(s.format->family)));
            stored.insert(s.format->family.data());
        }
    EXPECT_GE(names.size(), 2u) << "plain and bold";
    EXPECT_EQ(stored.size(), names.size());
}

// One paragraph of a million one-letter runs, plain and bold in turn, a stretch of
// it highlighted: the job laid out for it holds its few formats once, not a format
// (and a font) per run, and laying it out costs a small multiple of its glyphs.
TEST_F(FlowLayoutTest, AParagraphOfAMillionRunsInFewFormatsHoldsEachFormatOnce) {
    constexpr std::size_t kRuns = 1'000'000;
    std::vector<Paragraph> ps(1);
    ps[0].runs.reserve(kRuns);
    for (std::size_t i = 0; i < kRuns; ++i) {
        kavrin_core::document::Run r = kavrin_core::document::Run::text_run(i % 3 == 2 ? " " : "a");
        if (i % 2 == 1) r.style.edit().bold = true;
        ps[0].runs.push_back(std::move(r));
    }
    FlowStyle style;
    style.highlights = {{{1000, 3000}, IM_COL32(255, 230, 0, 255)}, {{2000, 2500}, IM_COL32(0, 120, 215, 255)}};
    const long added = peak_added([&] {
        ParagraphMemo memo;
        const FlowLayout out = layout_flow(ctx, ps, 400.0f, style, std::nullopt, &memo);
        return out.galley && memo.entries.size() == 1;
    });
    ASSERT_GE(added, 0);
    ParagraphMemo memo;
    const FlowLayout out = layout_flow(ctx, ps, 400.0f, style, std::nullopt, &memo);
    ASSERT_EQ(memo.entries.size(), 1u);
    const std::vector<text::Section>& sections = memo.entries[0].laid->job->sections;
    std::set<const text::TextFormat*> formats;
    for (const text::Section& s : sections) formats.insert(&static_cast<const text::TextFormat&>(s.format));
    EXPECT_EQ(sections.size(), kRuns) << "each run a section";
    EXPECT_GT(out.galley->rows.size(), 1000u);
    std::size_t bold = 0;
    for (const text::Section& s : sections) bold += s.format == sections[1].format;
    EXPECT_EQ(bold, kRuns / 2 - 1000) << "the bold runs outside the highlights";
    // Plain and bold, each also in the two highlights.
    EXPECT_EQ(formats.size(), 6u);
    // Its glyphs alone take 24 bytes a run; a format and a font a run took about 300.
    EXPECT_LT(static_cast<double>(added) / kRuns, 96.0) << added << " bytes";
}

// Once the fonts change, nothing laid out before can be used again: a memo
// keeps no paragraph layout of its earlier passes, whichever galley held it.
TEST_F(FlowLayoutTest, AMemoLetsGoOfPassesItCannotUseAgain) {
    std::vector<Paragraph> ps{para("alpha beta"), para("gamma")};
    ParagraphMemo memo;
    std::vector<std::weak_ptr<const void>> earlier;
    {
        const FlowLayout first = layout_flow(ctx, ps, 200.0f, {}, std::nullopt, &memo);
        ps[1].runs[0].text = "gamma delta";
        // The next pass while the first is still shown, as after a key.
        const FlowLayout typed = layout_flow(ctx, ps, 200.0f, {}, std::nullopt, &memo, Unchanged{1, 0});
        for (const FlowLayout* laid : {&first, &typed})
            for (const auto& held : laid->galley->storage) earlier.push_back(held);
    }
    ctx.galleys().clear();
    const FlowLayout again = layout_flow(ctx, ps, 200.0f, {}, std::nullopt, &memo);
    ASSERT_EQ(again.galley->rows.size(), 2u);
    for (std::size_t i = 0; i < earlier.size(); ++i) EXPECT_TRUE(earlier[i].expired()) << "layout " << i;
}

TEST(DisplayAtom, ByKindOfAtom) {
    using kavrin_core::document::Native;
    kavrin_core::document::Run comment;
    comment.comment = 0;
    kavrin_core::document::Run hidden;
    hidden.native = Native{"  <w:commentRangeStart w:id=\"1\"/>", "", {}};
    kavrin_core::document::Run shown;
    shown.native = Native{"<w:sym/>", "", {}};
    EXPECT_EQ(display_atom(Run::note_run(8)), "9");
    // A field's mark, painted as its page's number or count.
    EXPECT_EQ(display_atom(Run::field_run(kavrin_core::document::Field::Page)), "\xEF\xA3\xB0");
    EXPECT_EQ(display_atom(Run::field_run(kavrin_core::document::Field::NumPages)), "\xEF\xA3\xB1");
    EXPECT_EQ(display_atom(comment), "\xEE\x85\xA6");
    EXPECT_EQ(display_atom(Run::image_run(0)), "\xE2\x80\xA2");
    EXPECT_EQ(display_atom(hidden), "\xE2\x80\x8B");
    EXPECT_EQ(display_atom(shown), "\xE2\x80\xA2");
    // A page's kept elements: those a browser draws nothing of take no room.
    using kavrin_core::document::DocFormat;
    for (auto [markup, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"<script>go()</script>", "\xE2\x80\x8B"},
             {"<STYLE>p{}</STYLE>", "\xE2\x80\x8B"},
             {"<input type=\"hidden\" value=\"1\">", "\xE2\x80\x8B"},
             {"<input type=\"checkbox\">", "\xE2\x80\xA2"},
             {"<iframe src=\"v\"></iframe>", "\xE2\x80\xA2"}}) {
        kavrin_core::document::Run kept;
        kept.native = Native{std::string(markup), "", DocFormat::Html};
        EXPECT_EQ(display_atom(kept), want) << markup;
    }
}

TEST_F(FlowLayoutTest, AnObjectKeepingTextShowsThatTextInItsRoom) {
    using kavrin_core::document::Native;
    kavrin_core::document::Run box = kavrin_core::document::Run::text_run("\xEF\xBF\xBC");
    box.native = Native{"<w:drawing/>", "Quti ichidagi so'zlar", {}};
    for (float wrap : {400.0f, 60.0f}) {
        SCOPED_TRACE(wrap);
        Paragraph p = para("Oldin ");
        p.runs.push_back(box);
        p.runs.push_back(Run::text_run(" keyin"));
        const std::vector<Paragraph> ps{p};
        const FlowLayout out = run(ps, wrap);
        // The flow still counts the object as one character.
        std::size_t total = 0;
        for (const auto& r : out.galley->rows) total += r.char_count();
        EXPECT_EQ(total, kavrin_core::document::edit::flow_len(ps));
        const ObjectText* shown = nullptr;
        for (const auto& d : out.decorations)
            if (const auto* o = std::get_if<ObjectText>(&d)) shown = o;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text, "Quti ichidagi so'zlar");
        // The text's room is taken in its row: it ends where the object's character starts.
        const auto& row = out.galley->rows[shown->row];
        const ImVec2 size = ctx.layout(object_text_job(shown->font, shown->text, shown->wrap))->rect.GetSize();
        EXPECT_GE(shown->x - size.x, row.rect.Min.x - 0.01f);
        EXPECT_LE(shown->x, row.rect.Max.x + 0.01f);
        EXPECT_GE(row.rect.GetHeight(), size.y - 0.01f);
    }
    // A line break inside the object (a text box's w:br, a frame's line-break) starts a line.
    const FontSpec font{"", 14.0f};
    EXPECT_EQ(ctx.layout(object_text_job(font, "bir\u2028ikki\nuch\n", 400.0f))->rows.size(), 3u);
}

// 100 x 100 pt pages, no margins: 133.33 px of rows per page at zoom 1.
editor::page::PageGrid small_pages() {
    editor::page::PageGrid g;
    g.setup.width = 100.0f;
    g.setup.height = 100.0f;
    g.setup.margins = {0, 0, 0, 0, 0, 0};
    g.columns = 1;
    return g;
}

TEST_F(FlowLayoutTest, RowsFillPagesAndARowMovesWithItsFootnote) {
    const auto grid = small_pages();
    const Pager start = Pager::start(grid);
    const float limit = grid.content_height();
    // Seven rows fit a page (seven x 16.87 = 118.1 of 133.3), but not the
    // sixth with its 40 px footnote below.
    std::vector<Paragraph> ps;
    for (int i = 0; i < 8; ++i) {
        Paragraph p = para("x");
        p.format.space_after = 0.0f;
        ps.push_back(p);
    }
    ps[5].runs.push_back(Run::note_run(0));  // the sixth row references a 40 px footnote
    FlowStyle style;
    style.note_heights = std::make_shared<const std::vector<float>>(std::vector<float>{40.0f});
    const FlowLayout out = run(ps, 100.0f, start, style);
    const auto& rows = out.galley->rows;
    EXPECT_NEAR(rows[4].rect.Min.y, 4 * kNormalRow, 1e-3);
    const float pitch = grid.page_height() + 24.0f;
    EXPECT_NEAR(rows[5].rect.Min.y, pitch, 1e-3);  // moved to page 2 with its footnote
    ASSERT_TRUE(out.pager);
    EXPECT_EQ(out.pager->page, 1u);
    EXPECT_EQ(out.pager->notes, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}}));
    EXPECT_NEAR(out.pager->reserved, 40.0f, 1e-3);
    EXPECT_NEAR(out.pager->used, 3 * kNormalRow, 1e-3);
    EXPECT_LE(out.pager->used, limit);

    // A paragraph at the top of a page loses its space before.
    Pager fresh = Pager::start(grid);
    fresh.used = limit - 1.0f;
    Paragraph h = para("h");
    h.format.space_before = 20.0f;
    const FlowLayout top = run({h}, 100.0f, fresh);
    EXPECT_NEAR(top.galley->rows[0].rect.Min.y, pitch, 1e-3);
}

// On pages, a pass over a kept memo follows what the rows' places rest on:
// the footnotes' heights and where the flow starts.
TEST_F(FlowLayoutTest, AKeptPassOnPagesFollowsFootnotesAndItsStart) {
    const auto grid = small_pages();
    std::vector<Paragraph> ps(8, para("x"));
    ps[5].runs.push_back(Run::note_run(0));
    FlowStyle style;
    ParagraphMemo memo;
    Pager start = Pager::start(grid);
    auto pass = [&] {
        const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo);
        const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start);
        ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
        for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r)
            EXPECT_EQ(kept.galley->rows[r].rect.Min.y, fresh.galley->rows[r].rect.Min.y) << "row " << r;
        ASSERT_TRUE(kept.pager && fresh.pager);
        EXPECT_EQ(kept.pager->page, fresh.pager->page);
        EXPECT_EQ(kept.pager->notes, fresh.pager->notes);
        EXPECT_EQ(kept.pager->used, fresh.pager->used);
    };
    style.note_heights = std::make_shared<const std::vector<float>>(std::vector<float>{0.0f});
    pass();
    style.note_heights = std::make_shared<const std::vector<float>>(std::vector<float>{60.0f});
    pass();
    start.used = 50.0f;
    pass();
}

TEST(PagerTest, PlaceMovesOnlyWhenSomethingIsOnThePage) {
    const auto grid = small_pages();
    Pager p = Pager::start(grid);
    EXPECT_EQ(p.place(1000.0f).y, 0.0f);  // an empty page takes anything
    EXPECT_EQ(p.page, 0u);
    const ImVec2 next = p.place(10.0f);
    EXPECT_EQ(p.page, 1u);
    EXPECT_NEAR(next.y, grid.page_height() + 24.0f, 1e-3);
    EXPECT_NEAR(p.cursor().y, next.y + 10.0f, 1e-3);
}

}  // namespace

namespace {

// The glyph advances of a laid-out flow, row by row.
std::vector<std::vector<float>> advances(const FlowLayout& out) {
    std::vector<std::vector<float>> rows;
    for (const auto& r : out.galley->rows) {
        auto& row = rows.emplace_back();
        for (const auto& g : r.glyphs) row.push_back(g.advance);
    }
    return rows;
}

}  // namespace

// A run in capitals is laid out as the same text typed in capitals, wraps
// where that would, and keeps its own letters; small capitals come out narrower
// than capitals but wider than the lower case.
TEST_F(FlowLayoutTest, CapitalsAreLaidOutAsTypedCapitalsOverTheTypedText) {
    const std::string typed = "mill will fill lilt mill will fill lilt";
    std::string upper = typed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Paragraph caps = para(typed);
    caps.runs[0].style.edit().caps = true;
    const FlowLayout drawn = run({caps}, 150.0f);
    const FlowLayout capitals = run({para(upper)}, 150.0f);
    const FlowLayout lower = run({para(typed)}, 150.0f);
    EXPECT_EQ(advances(drawn), advances(capitals));
    EXPECT_NE(advances(drawn), advances(lower));
    EXPECT_GT(drawn.galley->rows.size(), 1u);
    EXPECT_EQ(drawn.galley->rows[0].glyphs[0].ch, U'm') << "the glyphs stand for the typed letters";

    Paragraph small = para(typed);
    small.runs[0].style.edit().small_caps = true;
    const float small_width = run({small}).galley->rows[0].width();
    EXPECT_LT(small_width, run({para(upper)}).galley->rows[0].width());
    EXPECT_GT(small_width, run({para(typed)}).galley->rows[0].width());
    // A paragraph style's capitals, and a run that turns them off under it.
    Paragraph styled = para(typed);
    styled.format.resolved.edit().caps = true;
    EXPECT_EQ(advances(run({styled}, 150.0f)), advances(capitals));
    styled.runs[0].style.edit().styled.caps = false;
    EXPECT_EQ(advances(run({styled}, 150.0f)), advances(lower));
}

// A run at 150 % width takes half as much room again, spaces included, and
// wraps where that room runs out.
TEST_F(FlowLayoutTest, CharacterScaleWidensEveryGlyph) {
    const std::string typed = "mill will fill lilt mill will";
    Paragraph wide = para(typed);
    wide.runs[0].style.edit().width_scale = 1.5f;
    const FlowLayout plain = run({para(typed)});
    const FlowLayout scaled = run({wide});
    ASSERT_EQ(plain.galley->rows[0].glyphs.size(), scaled.galley->rows[0].glyphs.size());
    for (std::size_t i = 0; i < plain.galley->rows[0].glyphs.size(); ++i)
        EXPECT_FLOAT_EQ(scaled.galley->rows[0].glyphs[i].advance, plain.galley->rows[0].glyphs[i].advance * 1.5f);
    const float width = plain.galley->rows[0].width();
    EXPECT_EQ(run({para(typed)}, width * 1.2f).galley->rows.size(), 1u);
    EXPECT_GT(run({wide}, width * 1.2f).galley->rows.size(), 1u);
}

// After an edit the caller names the paragraphs before and after it as the last
// pass's, as typing does: each such pass, on pages and off, lays out what a pass
// without a memo does, rows, notes and where the pages break alike.
TEST_F(FlowLayoutTest, APassToldWhatAnEditLeftEqualsAFreshOne) {
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&)> change;
        Unchanged unchanged;  // of the paragraphs after the change
    };
    const std::vector<Step> steps{
        {"first pass", [](auto&) {}, {}},
        {"the one before a spaced one given a style of its own",
         [](auto& ps) { ps[1].format.resolved.edit().style = kavrin_core::document::Symbol("Own"); }, {1, 9}},
        {"a letter typed in the middle", [](auto& ps) { ps[5].runs[0].text += "x"; }, {5, 5}},
        {"Enter splits a paragraph", [](auto& ps) {
             Paragraph tail = ps[3];
             tail.runs[0].text = "split off";
             ps.insert(ps.begin() + 4, tail);
         }, {3, 7}},
        {"Backspace joins two", [](auto& ps) {
             ps[6].runs[0].text += ps[7].runs[0].text;
             ps.erase(ps.begin() + 7);
         }, {6, 4}},
        {"typed before a footnote", [](auto& ps) { ps[1].runs[0].text += " more words here"; }, {1, 9}},
        {"a heading made a paragraph", [](auto& ps) { ps[8].format.role = Role{}; }, {8, 2}},
        {"one given a style of its own", [](auto& ps) { ps[6].format.resolved.edit().style = kavrin_core::document::Symbol("Own"); },
         {6, 4}},
        {"typed at the first", [](auto& ps) { ps[0].runs[0].text += "y"; }, {0, 10}},
        {"typed at the last", [](auto& ps) { ps[10].runs[0].text += "z"; }, {10, 0}},
    };
    const auto start_flow = [] {
        std::vector<Paragraph> ps;
        for (int i = 0; i < 11; ++i) {
            Paragraph p = para("line " + std::to_string(i), i % 4 == 2 ? Role::heading(2) : Role{});
            p.format.space_before = static_cast<float>(i % 3) * 4.0f;
            p.format.indent_left = static_cast<float>(i % 2) * 6.0f;
            // No space between the middle ones, of one style: each one's spacing looks at its neighbours.
            p.format.resolved.edit().style = kavrin_core::document::Symbol("Body");
            p.format.resolved.edit().contextual_spacing = i == 2 || (i >= 4 && i <= 8);
            ps.push_back(std::move(p));
        }
        ps[9].runs.push_back(Run::note_run(0));
        ps[10].runs.push_back(Run::note_run(1));
        return ps;
    };
    FlowStyle style;
    style.note_heights = std::make_shared<const std::vector<float>>(std::vector<float>{30.0f, 20.0f});
    const auto grid = small_pages();
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "on pages" : "one column");
        const std::optional<Pager> start = paged ? std::optional<Pager>(Pager::start(grid)) : std::nullopt;
        std::vector<Paragraph> ps = start_flow();
        ParagraphMemo memo;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(ps);
            const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo, step.unchanged);
            const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start);
            EXPECT_EQ(kept.galley->chars, fresh.galley->chars);
            ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
            for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
                const text::Row& a = kept.galley->rows[r];
                const text::Row& b = fresh.galley->rows[r];
                EXPECT_EQ(a.rect.Min.x, b.rect.Min.x) << "row " << r;
                EXPECT_EQ(a.rect.Min.y, b.rect.Min.y) << "row " << r;
                EXPECT_EQ(a.char_count(), b.char_count()) << "row " << r;
                EXPECT_EQ(a.ends_with_newline, b.ends_with_newline) << "row " << r;
            }
            ASSERT_EQ(kept.pager.has_value(), paged);
            ASSERT_EQ(fresh.pager.has_value(), paged);
            if (paged) {
                EXPECT_EQ(kept.pager->page, fresh.pager->page);
                EXPECT_EQ(kept.pager->notes, fresh.pager->notes);
                EXPECT_EQ(kept.pager->used, fresh.pager->used);
                EXPECT_EQ(kept.pager->reserved, fresh.pager->reserved);
            }
        }
    }
}

// A key in a long flow: the pass lays out the typed paragraph and its
// neighbours and places only until the rows fall as they fell, however many
// paragraphs follow, and every row, page and start is where a fresh pass puts it.
// Edits that move what follows (a taller paragraph, more space) place on, and
// still match.
TEST_F(FlowLayoutTest, AKeyInALongFlowPassesOverWhatItChangedOnly) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMid = kCount / 2;
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&)> change;
        Unchanged unchanged;
        bool bounded;  // the pass must stay near the edit
    };
    const std::vector<Step> steps{
        {"a letter typed in the middle", [](auto& ps) { ps[kMid].runs[0].text += "a"; }, {kMid, kCount - kMid - 1}, true},
        {"another, on the next frame", [](auto& ps) { ps[kMid].runs[0].text += "b"; }, {kMid, kCount - kMid - 1}, true},
        {"Cyrillic at the first", [](auto& ps) { ps[0].runs[0].text += "\u0436"; }, {0, kCount - 1}, true},
        {"a letter at the last", [](auto& ps) { ps[kCount - 1].runs[0].text += "z"; }, {kCount - 1, 0}, true},
        {"a letter deleted", [](auto& ps) { ps[kMid + 7].runs[0].text.pop_back(); }, {kMid + 7, kCount - kMid - 8}, true},
        {"a paragraph wrapped to two rows",
         [](auto& ps) { ps[kMid].runs[0].text += " and a good many more words to wrap"; }, {kMid, kCount - kMid - 1},
         false},
        {"space before a paragraph", [](auto& ps) { ps[kMid + 3].format.space_before = 9.0f; },
         {kMid + 3, kCount - kMid - 4}, false},
        {"typed after the taller one", [](auto& ps) { ps[kMid + 1].runs[0].text += "c"; },
         {kMid + 1, kCount - kMid - 2}, true},
    };
    FlowStyle style;
    const auto grid = small_pages();
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "on pages" : "one column");
        const std::optional<Pager> start = paged ? std::optional<Pager>(Pager::start(grid)) : std::nullopt;
        std::vector<Paragraph> ps;
        ps.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            Paragraph p = para("Satr " + std::to_string(i));
            p.format.space_after = 2.0f;
            ps.push_back(std::move(p));
        }
        ParagraphMemo memo;
        (void)layout_flow(ctx, ps, 100.0f, style, start, &memo);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(ps);
            const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo, step.unchanged);
            if (step.bounded) EXPECT_LE(memo.visited, 16u);
            ParagraphMemo fresh_memo;
            const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start, &fresh_memo);
            EXPECT_EQ(memo.starts, fresh_memo.starts);
            EXPECT_EQ(kept.galley->chars, fresh.galley->chars);
            EXPECT_EQ(kept.galley->rect.Max.y, fresh.galley->rect.Max.y);
            ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
            std::size_t wrong = 0;
            for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
                const text::Row& a = kept.galley->rows[r];
                const text::Row& b = fresh.galley->rows[r];
                const bool same = a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y &&
                                  a.rect.Max.x == b.rect.Max.x && a.rect.Max.y == b.rect.Max.y &&
                                  a.char_count() == b.char_count() && a.ends_with_newline == b.ends_with_newline;
                if (!same && wrong++ < 3) ADD_FAILURE() << "row " << r << " at y " << a.rect.Min.y << ", fresh " << b.rect.Min.y;
            }
            EXPECT_EQ(wrong, 0u);
            if (paged) {
                ASSERT_TRUE(kept.pager && fresh.pager);
                EXPECT_EQ(kept.pager->page, fresh.pager->page);
                EXPECT_EQ(kept.pager->used, fresh.pager->used);
            }
            // The typed paragraph shows its text.
            const std::size_t first_row = memo.placements[kMid].rows.first;
            std::u32string row;
            for (const text::Glyph& g : kept.galley->rows[first_row].glyphs) row += g.ch;
            EXPECT_EQ(row.substr(0, 6), U"Satr 1");
        }
    }
}

// A line split, joined or pasted in, or a paragraph wrapped onto another row,
// far up a long flow on pages moves every later row and page break; the pass lays
// out only the edited paragraphs and their neighbours and moves the rest along,
// and every row, every paragraph's place and the pages end where a fresh pass
// puts them. A footnote far down is placed as ever.
TEST_F(FlowLayoutTest, ALineAddedOrRemovedInALongFlowLaysOutOnlyItsParagraphs) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kAt = 300;
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&)> change;
        std::function<Unchanged(std::size_t)> unchanged;  // by the paragraph count after the change
        bool widest_goes = false;  // the one row reaching the flow's right side goes: all are looked at
    };
    const auto split = [](std::size_t at) {
        return [at](std::vector<Paragraph>& ps) {
            Paragraph tail = ps[at];
            tail.runs[0].text = "bir";
            ps[at].runs[0].text.resize(4);
            ps.insert(ps.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(tail));
        };
    };
    const auto around = [](std::size_t at, std::size_t made) {
        return [at, made](std::size_t n) { return Unchanged{at, n - at - made}; };
    };
    const std::vector<Step> steps{
        {"Enter in a line", split(kAt), around(kAt, 2)},
        {"Backspace joins it again",
         [](auto& ps) {
             ps[kAt].runs[0].text += ps[kAt + 1].runs[0].text;
             ps.erase(ps.begin() + kAt + 1);
         },
         around(kAt, 1)},
        {"three lines pasted",
         [](auto& ps) {
             Paragraph a = ps[kAt];
             Paragraph b = ps[kAt];
             a.runs[0].text = "ikki";
             b.runs[0].text = "uch " + ps[kAt].runs[0].text;
             ps[kAt].runs[0].text = "bir";
             ps.insert(ps.begin() + kAt + 1, {std::move(a), std::move(b)});
         },
         around(kAt, 3)},
        {"a letter wraps a line onto a second row",
         [](auto& ps) { ps[kAt + 1].runs[0].text += " and a good many more words to wrap"; }, around(kAt + 1, 1)},
        {"and back onto one", [](auto& ps) { ps[kAt + 1].runs[0].text = "ikki"; }, around(kAt + 1, 1), true},
        {"Enter at the first line", split(0), around(0, 2)},
        {"Backspace joins the first line again",
         [](auto& ps) {
             ps[0].runs[0].text += ps[1].runs[0].text;
             ps.erase(ps.begin() + 1);
         },
         around(0, 1)},
        {"Enter at the last line", [&](auto& ps) { split(ps.size() - 1)(ps); },
         [](std::size_t n) { return Unchanged{n - 2, 0}; }},
        {"the last line joined back", [](auto& ps) { ps.pop_back(); }, [](std::size_t n) { return Unchanged{n - 1, 0}; }},
    };
    FlowStyle style;
    style.note_heights = std::make_shared<const std::vector<float>>(std::vector<float>{30.0f});
    const auto grid = small_pages();
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged ? "on pages" : "one column");
        const std::optional<Pager> start = paged ? std::optional<Pager>(Pager::start(grid)) : std::nullopt;
        std::vector<Paragraph> ps;
        for (std::size_t i = 0; i < kCount; ++i) {
            Paragraph p = para("Satr " + std::to_string(i));
            p.format.space_after = 2.0f;
            ps.push_back(std::move(p));
        }
        ps[kCount - 50].runs.push_back(Run::note_run(0));
        // A chain kept with the next paragraph far down: a page break that falls in it as the
        // rows move along takes the whole chain to the next page, as a fresh pass places it.
        constexpr std::size_t kChain = 12;
        for (std::size_t i = kCount - 2000; i < kCount - 2000 + kChain; ++i) ps[i].format.resolved.edit().keep_next = true;
        // One paragraph of two rows far down: the one a move has to read for its rows.
        ps[kCount - 3000].runs[0].text += " and a good many more words to wrap";
        ParagraphMemo memo;
        {
            const FlowLayout first = layout_flow(ctx, ps, 100.0f, style, start, &memo);
            (void)first.galley->caret_rect(first.galley->chars);  // a caret at the end: every row counted
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(ps);
            std::size_t looked = text::rows_looked_at();
            std::size_t read = paragraphs_read();
            const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo, step.unchanged(ps.size()));
            looked = text::rows_looked_at() - looked;
            read = paragraphs_read() - read;
            // Nor their paragraphs, but where a row moves onto a page's top (its box's room there):
            // about one in seven here, not every one.
            if (paged) EXPECT_LT(read, kCount / 4) << memo.shifted << " moved";
            else EXPECT_LE(read, 2'000u) << memo.shifted << " moved";
            EXPECT_LE(memo.visited, 16u + kChain + 1) << "the chain is placed the long way";
            // The one-row paragraphs moved along are known from the memo alone: only the two-row one is read.
            EXPECT_LE(memo.chased, 1u) << memo.shifted << " moved";
            ParagraphMemo fresh_memo;
            const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start, &fresh_memo);
            EXPECT_EQ(memo.starts, fresh_memo.starts);
            EXPECT_EQ(kept.galley->chars, fresh.galley->chars);
            // The rect is a fresh pass's, made without reading the rows that only moved.
            if (!step.widest_goes) EXPECT_LE(memo.boxed, 64u);
            EXPECT_EQ(kept.galley->rect.Min.x, fresh.galley->rect.Min.x);
            EXPECT_EQ(kept.galley->rect.Min.y, fresh.galley->rect.Min.y);
            EXPECT_EQ(kept.galley->rect.Max.x, fresh.galley->rect.Max.x);
            EXPECT_EQ(kept.galley->rect.Max.y, fresh.galley->rect.Max.y);
            EXPECT_EQ(kept.galley->rows_descend, fresh.galley->rows_descend);
            ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
            // The caret's row in the rows this pass wrote into the last one's galley, asked as
            // every frame asks it: found as in a fresh pass, without walking the rows before it,
            // the rows' starts moved along with the rows.
            for (const std::size_t at : {std::size_t{0}, memo.starts[kAt], memo.starts[kAt + 1], memo.starts[kAt + 1] - 1,
                                         memo.starts[ps.size() / 2], memo.starts.back(), kept.galley->chars}) {
                const text::RowCursor expected = fresh.galley->cursor_of(at);
                const std::size_t before = text::rows_looked_at();
                EXPECT_EQ(kept.galley->cursor_of(at), expected) << at;
                looked += text::rows_looked_at() - before;
            }
            EXPECT_LE(looked, 64u);
            std::size_t wrong = 0;
            for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
                const text::Row& a = kept.galley->rows[r];
                const text::Row& b = fresh.galley->rows[r];
                const bool same = a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y &&
                                  a.rect.Max.x == b.rect.Max.x && a.rect.Max.y == b.rect.Max.y &&
                                  a.char_count() == b.char_count() && a.ends_with_newline == b.ends_with_newline &&
                                  a.glyphs.size() == b.glyphs.size();
                if (!same && wrong++ < 3) ADD_FAILURE() << "row " << r << " at y " << a.rect.Min.y << ", fresh " << b.rect.Min.y;
            }
            EXPECT_EQ(wrong, 0u);
            ASSERT_EQ(memo.placements.size(), fresh_memo.placements.size());
            std::size_t misplaced = 0;
            for (std::size_t i = 0; i < ps.size(); ++i) {
                const Placement& a = memo.placements[i];
                const Placement& b = fresh_memo.placements[i];
                if ((!a.start.same_place(b.start) || a.start.notes != b.start.notes || a.rows != b.rows) &&
                    misplaced++ < 3)
                    ADD_FAILURE() << "paragraph " << i << " on page " << a.start.page << ", fresh " << b.start.page;
            }
            EXPECT_EQ(misplaced, 0u);
            if (paged) {
                ASSERT_TRUE(kept.pager && fresh.pager);
                EXPECT_EQ(kept.pager->page, fresh.pager->page);
                EXPECT_EQ(kept.pager->used, fresh.pager->used);
                EXPECT_EQ(kept.pager->notes, fresh.pager->notes);
                EXPECT_EQ(kept.pager->reserved, fresh.pager->reserved);
            }
        }
    }
}

// An edit that adds or removes rows in a long flow with a list and a quote
// reads again only the paragraphs around it and those that drew a label or a
// bar (their numbers may change); the rest are taken over. Rows, labels and
// bars are a fresh pass's.
TEST_F(FlowLayoutTest, AnEditInALongFlowWithAListReadsOnlyItAndTheLabels) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kList = kCount / 2;  // five numbered items, a line, a quote
    const auto item = [](std::string text) {
        Paragraph p = para(std::move(text));
        p.format.list = ListItem{ListKind::Numbered, 0};
        return p;
    };
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&)> change;
        Unchanged unchanged;
    };
    const std::vector<Step> steps{
        {"Enter inside an item", [&](auto& ps) {
             ps[kList + 2].runs[0].text = "Satr";
             ps.insert(ps.begin() + kList + 3, item(" 10002"));
         }, {kList + 2, kCount - kList - 3}},
        {"Backspace joining it again", [&](auto& ps) {
             ps[kList + 2].runs[0].text = "Satr 10002";
             ps.erase(ps.begin() + kList + 3);
         }, {kList + 2, kCount - kList - 3}},
        {"an item wrapped to two rows", [](auto& ps) { ps[kList + 1].runs[0].text += " and a good many more words"; },
         {kList + 1, kCount - kList - 2}},
        {"Enter in the quote", [](auto& ps) { ps.insert(ps.begin() + kList + 7, para("Satr", Role::Quote{})); },
         {kList + 6, kCount - kList - 7}},
        {"a line before the list", [](auto& ps) { ps.insert(ps.begin() + 100, para("Yangi")); }, {100, kCount + 1 - 100}},
    };
    FlowStyle style;
    const auto grid = small_pages();
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "on pages" : "one column");
        const std::optional<Pager> start = paged ? std::optional<Pager>(Pager::start(grid)) : std::nullopt;
        std::vector<Paragraph> ps;
        ps.reserve(kCount + 4);
        for (std::size_t i = 0; i < kCount; ++i) {
            std::string text = "Satr " + std::to_string(i);
            ps.push_back(i >= kList && i < kList + 5 ? item(std::move(text))
                                                     : para(std::move(text), i == kList + 6 ? Role{Role::Quote{}} : Role{}));
        }
        ParagraphMemo memo;
        (void)layout_flow(ctx, ps, 100.0f, style, start, &memo);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(ps);
            const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo, step.unchanged);
            EXPECT_LE(memo.read, 24u);
            ParagraphMemo fresh_memo;
            const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start, &fresh_memo);
            EXPECT_EQ(memo.starts, fresh_memo.starts);
            EXPECT_EQ(kept.decorations, fresh.decorations);
            ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
            std::size_t wrong = 0;
            for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
                const text::Row& a = kept.galley->rows[r];
                const text::Row& b = fresh.galley->rows[r];
                const bool same = a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y &&
                                  a.char_count() == b.char_count() && a.ends_with_newline == b.ends_with_newline;
                if (!same && wrong++ < 3) ADD_FAILURE() << "row " << r << " at y " << a.rect.Min.y << ", fresh " << b.rect.Min.y;
            }
            EXPECT_EQ(wrong, 0u);
            if (paged) {
                ASSERT_TRUE(kept.pager && fresh.pager);
                EXPECT_EQ(kept.pager->page, fresh.pager->page);
                EXPECT_EQ(kept.pager->used, fresh.pager->used);
            }
        }
    }
}

// An edit that keeps every row's height in a long flow holding a nested table and
// a content control (objects drawn by their text), or any edit below both, reads
// only the paragraphs around it; one that moves rows above them takes the long way.
// Rows, the objects' texts and the pager are a fresh pass's either way.
TEST_F(FlowLayoutTest, AnEditBesideNestedTablesAndContentControlsReadsOnlyItsParagraphs) {
    namespace doc = kavrin_core::document;
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kTable = kCount / 2;
    constexpr std::size_t kControl = kCount * 3 / 4;
    const auto table_paragraph = [] {
        doc::Table inner = doc::Table::grid(2, 2);
        for (auto& row : inner.rows)
            for (auto& cell : row.cells) cell.paragraphs = {para("ichki katak")};
        doc::Run holder;
        holder.text = std::string(doc::kObjectReplacement);
        holder.native = doc::Native{"<w:tbl/>", "ichki katak", doc::DocFormat::Docx,
                                    std::make_shared<const doc::Table>(std::move(inner))};
        Paragraph p;
        p.runs.push_back(std::move(holder));
        return p;
    };
    const auto control_paragraph = [] {
        Paragraph p = para("Maydon: ");
        doc::Run control = doc::Run::text_run("\xEF\xBF\xBC");
        control.native = doc::Native{"<w:sdt/>", "tanlangan qiymat", doc::DocFormat::Docx};
        p.runs.push_back(std::move(control));
        return p;
    };
    struct Step {
        const char* what;
        std::function<void(std::vector<Paragraph>&)> change;
        std::size_t at;  // the edited paragraph
        bool in_place;   // every row keeps its height, or the objects are all above it
        std::size_t made = 1;  // paragraphs the edit left from `at` on
    };
    const auto split = [](std::size_t at) {
        return [at](std::vector<Paragraph>& ps) {
            Paragraph tail = ps[at];
            tail.runs[0].text = "bir";
            ps[at].runs[0].text.resize(4);
            ps.insert(ps.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(tail));
        };
    };
    const std::vector<Step> steps{
        {"a letter typed far above", [](auto& ps) { ps[300].runs[0].text += "x"; }, 300, true},
        {"a Cyrillic letter between the objects", [](auto& ps) { ps[kTable + 5].runs[0].text += "ж"; }, kTable + 5, true},
        {"a letter taken out below them", [](auto& ps) { ps[kCount - 10].runs[0].text.pop_back(); }, kCount - 10, true},
        {"a word made bold", [](auto& ps) { ps[kTable + 100].runs[0].style.edit().bold = true; }, kTable + 100, true},
        {"a line wrapped onto two rows",
         [](auto& ps) { ps[400].runs[0].text += " and a good many more words to wrap"; }, 400, false},
        {"a bigger font above the table", [](auto& ps) { ps[500].runs[0].style.edit().size = 14.0f; }, 500, false},
        {"a letter in the control's own line", [](auto& ps) { ps[kControl].runs[0].text = "Maydon:: "; }, kControl, false},
        {"Enter below both objects", split(18'000), 18'000, true, 2},
        {"Backspace joining it again",
         [](auto& ps) {
             ps[18'000].runs[0].text += ps[18'001].runs[0].text;
             ps.erase(ps.begin() + 18'001);
         },
         18'000, true},
        {"a line below them wrapped onto two rows",
         [](auto& ps) { ps[19'000].runs[0].text += " and a good many more words to wrap"; }, 19'000, true},
        {"Enter above them", split(200), 200, false, 2},
    };
    FlowStyle style;
    const auto grid = small_pages();
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "on pages" : "one column");
        const std::optional<Pager> start = paged ? std::optional<Pager>(Pager::start(grid)) : std::nullopt;
        std::vector<Paragraph> ps;
        ps.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i)
            ps.push_back(i == kTable ? table_paragraph() : i == kControl ? control_paragraph() : para("Satr " + std::to_string(i)));
        ParagraphMemo memo;
        (void)layout_flow(ctx, ps, 100.0f, style, start, &memo);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(ps);
            const FlowLayout kept = layout_flow(ctx, ps, 100.0f, style, start, &memo, {step.at, ps.size() - step.at - step.made});
            if (step.in_place) EXPECT_LE(memo.read, 8u);
            ParagraphMemo fresh_memo;
            const FlowLayout fresh = layout_flow(ctx, ps, 100.0f, style, start, &fresh_memo);
            EXPECT_EQ(memo.starts, fresh_memo.starts);
            EXPECT_EQ(kept.decorations, fresh.decorations);
            ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
            std::size_t wrong = 0;
            for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
                const text::Row& a = kept.galley->rows[r];
                const text::Row& b = fresh.galley->rows[r];
                const bool same = a.rect.Min.x == b.rect.Min.x && a.rect.Min.y == b.rect.Min.y &&
                                  a.rect.Max.y == b.rect.Max.y && a.char_count() == b.char_count() &&
                                  a.glyphs.size() == b.glyphs.size();
                if (!same && wrong++ < 3) ADD_FAILURE() << "row " << r << " at y " << a.rect.Min.y << ", fresh " << b.rect.Min.y;
            }
            EXPECT_EQ(wrong, 0u);
            if (paged) {
                ASSERT_TRUE(kept.pager && fresh.pager);
                EXPECT_EQ(kept.pager->page, fresh.pager->page);
                EXPECT_EQ(kept.pager->used, fresh.pager->used);
            }
        }
    }
}

// Complex-script letters take the face, size and weight the file gives them
// (the run's own, else its paragraph's), the Latin letters beside them the
// run's; spaces and punctuation after a stretch go with it.
TEST_F(FlowLayoutTest, ComplexScriptLettersTakeTheirOwnFaceAndSize) {
    using kavrin_core::document::ComplexScript;
    using kavrin_core::document::Symbol;
    struct Case {
        const char* name;
        ComplexScript run, paragraph;
        float latin, complex;  // points
    };
    const Case cases[] = {
        {"the run's own", {20.0f, Symbol("DejaVu Sans"), true, std::nullopt}, {}, 12.0f, 20.0f},
        {"the paragraph's", {}, {16.0f, Symbol("DejaVu Sans"), std::nullopt, std::nullopt}, 12.0f, 16.0f},
        {"the run's over the paragraph's", {9.0f, std::nullopt, std::nullopt, std::nullopt}, {16.0f}, 12.0f, 9.0f},
        {"none said: the run's size", {}, {}, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraph p = para("Salom مرحبا بالعالم، Shalom שלום.");
        p.runs[0].style.edit().size = 12.0f;
        p.runs[0].style.edit().complex = c.run;
        p.format.resolved.edit().complex = c.paragraph;
        const FlowLayout out = run({p}, 2000.0f);
        ASSERT_EQ(out.galley->rows.size(), 1u);
        const auto& row = out.galley->rows[0];
        for (const auto& g : row.glyphs) {
            if (g.ch == U' ' || g.ch == 0x200B) continue;
            // Arabic is drawn in its joined forms.
            const bool cs = (g.ch >= 0x0590 && g.ch <= 0x06FF) || (g.ch >= 0xFB1D && g.ch <= 0xFEFF) || g.ch == U'.';
            SCOPED_TRACE(static_cast<std::uint32_t>(g.ch));
            ASSERT_LT(g.section, row.section_count);
            const text::TextFormat& f = *row.sections[g.section].format;
            EXPECT_NEAR(f.size, (cs ? c.complex : c.latin) * kPx, 1e-3);
        }
        // The stretches: Latin, Arabic with its comma and space, Latin, Hebrew with its full stop.
        ASSERT_EQ(row.section_count, 4u);
        if (c.run.bold) EXPECT_NE(row.sections[1].format->family, row.sections[0].format->family);
    }
}
