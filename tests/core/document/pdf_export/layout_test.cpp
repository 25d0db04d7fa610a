#include "core/document/pdf_export/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/core/document/pdf_export/build.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using kavrin_core::fonts::FontCatalog;
using TextRun = kavrin_core::document::Run;
using kavrin_test::export_build::with_runs;

const FontCatalog& catalog() {
    static const FontCatalog empty = FontCatalog::empty();
    return empty;
}

Laid lay_out(const Document& document) {
    Layout layout(Typesetter(FaceSet::make(catalog()), document), document.section.page);
    return std::move(layout).run();
}

Paragraph para(std::string text, ParagraphFormat format = {}) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format = std::move(format);
    return p;
}

template <class T>
std::vector<T> of_kind(const Page& page) {
    std::vector<T> out;
    for (const Item& it : page)
        if (const auto* x = std::get_if<T>(&it)) out.push_back(*x);
    return out;
}

std::vector<std::string> texts(const Page& page) {
    std::vector<std::string> out;
    for (const auto& t : of_kind<item::Text>(page)) out.push_back(t.text);
    return out;
}

// The top of the body line holding `text`, from its baseline.
std::optional<float> baseline_of(const Page& page, std::string_view text) {
    for (const auto& t : of_kind<item::Text>(page))
        if (t.text == text) return t.y;
    return std::nullopt;
}

// The height of one line of 11 pt body text and of 9 pt footnote text, as the typesetter makes them.
struct Heights {
    float body, note;
};
Heights heights() {
    Document d;
    d.notes.push_back(Note{{para("n")}, std::nullopt});
    Typesetter ts(FaceSet::make(catalog()), d);
    return {ts.paragraph_lines(para("x"), 400, std::nullopt, {std::nullopt, std::nullopt, 700})[0].height,
            ts.note_lines(0, 400, {std::nullopt, 9.0f, 700})[0].height};
}

TEST(Layout, PageGeometryAndRules) {
    const PageSetup a4;
    EXPECT_NEAR(text_width(a4), 451.28f, 0.005f);
    EXPECT_NEAR(body_height(a4), 697.89f, 0.005f);
    PageSetup tiny;
    tiny.width = 100;
    tiny.height = 100;
    EXPECT_FLOAT_EQ(text_width(tiny), 36.0f);
    EXPECT_FLOAT_EQ(body_height(tiny), 36.0f);

    Document d;
    d.blocks = {Rule{}, para("after")};
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    const auto rules = of_kind<item::Rule>(laid.pages[0]);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FLOAT_EQ(rules[0].y0, 72.0f + 6.375f);
    EXPECT_FLOAT_EQ(rules[0].x1 - rules[0].x0, text_width(a4));
    EXPECT_FLOAT_EQ(rules[0].width, 0.75f);
    const auto lines = Typesetter(FaceSet::make(catalog()), d)
                           .paragraph_lines(para("after"), 400, std::nullopt, {std::nullopt, std::nullopt, 700});
    EXPECT_FLOAT_EQ(*baseline_of(laid.pages[0], "after"), 72.0f + 12.75f + lines[0].baseline);
}

TEST(Layout, EmptyDocumentsAndPageBreaksKeepTheirPages) {
    Document d;
    d.section.header_footer.footer = {with_runs({TextRun::field_run(Field::Page), TextRun::text_run("/"), TextRun::field_run(Field::NumPages)})};
    ASSERT_EQ(lay_out(d).pages.size(), 1u);
    EXPECT_EQ(texts(lay_out(d).pages[0]), std::vector<std::string>{"1/1"});

    d.blocks = {PageBreak{}, PageBreak{}, para("third")};
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 3u);
    EXPECT_EQ(texts(laid.pages[0]), std::vector<std::string>{"1/3"});
    EXPECT_EQ(texts(laid.pages[1]), std::vector<std::string>{"2/3"});
    EXPECT_EQ(texts(laid.pages[2]), (std::vector<std::string>{"third", "3/3"}));

    // The footer stands on the footer distance; a first-page band replaces it on page 1.
    const Heights h = heights();
    const auto footer = of_kind<item::Text>(laid.pages[1]);
    EXPECT_LT(footer[0].y, d.section.page.height - d.section.page.margins.footer);
    EXPECT_GT(footer[0].y, d.section.page.height - d.section.page.margins.footer - h.body);
    d.section.first_page = HeaderFooter{{para("cover")}, {}};
    const Laid first = lay_out(d);
    EXPECT_EQ(texts(first.pages[0]), std::vector<std::string>{"cover"});
    EXPECT_GT(*baseline_of(first.pages[0], "cover"), d.section.page.margins.header);
    EXPECT_EQ(texts(first.pages[1]), std::vector<std::string>{"2/3"});
}

// The document's first paragraph keeps its space before, as LibreOffice sets it.
TEST(Layout, ParagraphSpacingStandsAtTheTopOfTheDocument) {
    Document d;
    ParagraphFormat title;
    title.role = Role::Title{};
    ParagraphFormat own;
    own.space_before = 30.0f;
    d.blocks = {para("Title", title), para("body"), para("Head", title), para("set", own)};
    const Laid laid = lay_out(d);
    Typesetter ts(FaceSet::make(catalog()), d);
    const Context c{std::nullopt, std::nullopt, 700};
    const Line t = ts.paragraph_lines(para("Title", title), 451.28f, std::nullopt, c)[0];
    const Line b = ts.paragraph_lines(para("body"), 451.28f, std::nullopt, c)[0];
    const Page& page = laid.pages[0];
    EXPECT_NEAR(*baseline_of(page, "Title"), 72.0f + 12.0f + t.baseline, 1e-3);
    EXPECT_NEAR(*baseline_of(page, "body"), 72.0f + 12.0f + t.height + 4.0f + b.baseline, 1e-3);
    const float head_top = 72.0f + 12.0f + t.height + 4.0f + b.height + 6.0f + 12.0f;
    EXPECT_NEAR(*baseline_of(page, "Head"), head_top + t.baseline, 1e-3);
    EXPECT_NEAR(*baseline_of(page, "set"), head_top + t.height + 4.0f + 30.0f + b.baseline, 1e-3);
}

TEST(Layout, NumberingContinuesAcrossTablesAndRulesAndRestartsAfterPlainParagraphs) {
    ParagraphFormat n0;
    n0.list = ListItem{ListKind::Numbered, 0};
    ParagraphFormat n1;
    n1.list = ListItem{ListKind::Numbered, 1};
    Document d;
    d.blocks = {para("a", n0), para("b", n0), Table::grid(1, 1), para("c", n0), Rule{}, para("d", n0),
                para("e", n1), para("f", n1), para("g", n0), para("h", n1), para("plain"), para("i", n0)};
    const auto all = texts(lay_out(d).pages[0]);
    const std::vector<std::string> want{"a", "1.", "b", "2.", "c", "3.", "d", "4.", "e", "a.", "f", "b.",
                                        "g", "5.", "h", "a.", "plain", "i", "1."};
    EXPECT_EQ(all, want);
}

TEST(Layout, SkippedGridColumnsLeaveTheirRoomEmpty) {
    Document d;
    Table t = Table::grid(2, 3);
    t.widths = {50.0f, 200.0f, 201.27563f};
    t.rows[1].cells = {Cell{{para("b")}, 1}, Cell{{para("c")}, 1}};
    t.rows[1].skip_before = 1;
    d.blocks = {t};
    const Laid laid = lay_out(d);
    const auto frames = of_kind<item::Frame>(laid.pages[0]);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_NEAR(frames[3].x0, 72.0f + 50.0f, 1e-3);
    EXPECT_NEAR(frames[3].x1, 72.0f + 250.0f, 1e-3);
    EXPECT_NEAR(frames[4].x1, 72.0f + 451.27563f, 1e-3);
}

TEST(Layout, TablesFrameTheirCellsAndMoveARowThatFitsAPageWhole) {
    Document d;
    Table t = Table::grid(2, 3);
    t.widths = {100.0f, 200.0f, 151.27563f};
    t.rows[0].cells = {Cell{{para("wide")}, 2}, Cell{{para("one")}, 0}};
    t.rows[1].cells = {Cell{{para("x")}, 1}, Cell{{para("rest")}, 2}};
    d.blocks = {t};
    const Laid laid = lay_out(d);
    const auto frames = of_kind<item::Frame>(laid.pages[0]);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_NEAR(frames[0].x0, 72.0f, 1e-3);
    EXPECT_NEAR(frames[0].x1, 372.0f, 1e-3);
    EXPECT_NEAR(frames[1].x0, 372.0f, 1e-3);  // span 0 counts as 1
    EXPECT_NEAR(frames[1].x1, 72.0f + 451.27563f, 1e-3);
    EXPECT_NEAR(frames[3].x0, 172.0f, 1e-3);
    EXPECT_FLOAT_EQ(frames[0].y0, 72.0f);
    EXPECT_FLOAT_EQ(frames[2].y0, frames[0].y1);  // rows stack, frames share edges
    EXPECT_FLOAT_EQ(frames[0].width, 0.5f);
    const Heights h = heights();
    EXPECT_NEAR(frames[0].y1 - frames[0].y0, h.body + 8.0f, 1e-3);
    const auto cell = of_kind<item::Text>(laid.pages[0]).front();
    EXPECT_NEAR(cell.x, 76.0f, 1e-3);  // inset by 4

    // A row kept whole that does not fit on the page moves whole to the next.
    Document tall;
    ParagraphFormat pushed;
    pushed.space_after = body_height(tall.section.page) - h.body - 2 * h.body;
    Table two = Table::grid(1, 2);
    two.rows[0].cells = {Cell{{para("l1"), para("l2")}, 1}, Cell{{para("r")}, 1}};
    two.rows[0].keep_whole = true;
    tall.blocks = {para("top", pushed), two};
    const Laid moved = lay_out(tall);
    ASSERT_EQ(moved.pages.size(), 2u);
    EXPECT_EQ(texts(moved.pages[1]), (std::vector<std::string>{"l1", "l2", "r"}));
    EXPECT_FLOAT_EQ(of_kind<item::Frame>(moved.pages[1])[0].y0, 72.0f);
    // One free to break runs on over the page's end.
    std::get<Table>(tall.blocks[1]).rows[0].keep_whole = false;
    const Laid broken = lay_out(tall);
    ASSERT_EQ(broken.pages.size(), 2u);
    EXPECT_EQ(texts(broken.pages[0]), (std::vector<std::string>{"top", "l1", "r"}));
    EXPECT_EQ(texts(broken.pages[1]), (std::vector<std::string>{"l2"}));
}

// A row taller than a page goes on over the pages it needs: every line of the
// tall cell drawn once, in order, inside the body; the heading row on top of
// each page; the short cell and the text after the table kept.
TEST(Layout, ARowTallerThanAPageGoesOnOverThePagesUnderItsHeadingRow) {
    const Heights h = heights();
    for (bool heading : {false, true}) {
        SCOPED_TRACE(heading);
        Document d;
        Table t = Table::grid(heading ? 2 : 1, 2);
        if (heading) {
            t.rows[0].header = true;
            t.rows[0].cells = {Cell{{para("Head A")}, 1}, Cell{{para("Head B")}, 1}};
        }
        Row& tall = t.rows.back();
        std::string lines;
        for (int i = 1; i <= 150; ++i) lines += "line " + std::to_string(i) + (i < 150 ? "\n" : "");
        Paragraph body = para(lines);
        body.runs.push_back(TextRun::note_run(0));  // on the last line
        tall.cells = {Cell{{body}, 1}, Cell{{para("short")}, 1}};
        d.notes.push_back(Note{{para("the note")}, std::nullopt});
        d.blocks = {para("before"), t, para("after")};
        const Laid laid = lay_out(d);
        const float bottom = 72.0f + body_height(d.section.page);
        int next = 1;
        std::size_t heads = 0, framed = 0, row_pages = 0;
        for (const Page& page : laid.pages) {
            bool any = false;
            for (const auto& text : of_kind<item::Text>(page)) {
                EXPECT_LE(text.y, bottom) << text.text;
                if (text.text == "line " + std::to_string(next)) {
                    ++next;
                    any = true;
                }
                if (text.text == "Head A") ++heads;
            }
            for (const auto& f : of_kind<item::Frame>(page)) {
                EXPECT_LE(f.y1, bottom + 1e-3);
                ++framed;
            }
            if (heading && any) EXPECT_TRUE(baseline_of(page, "Head A")) << "a page of the row without its heading";
            if (any) ++row_pages;
        }
        EXPECT_EQ(next, 151) << "line " << next << " is missing or out of order";
        // The footnote stands at the foot of the page that refers to it.
        std::size_t noted = 0;
        for (const Page& page : laid.pages)
            if (baseline_of(page, "the note")) {
                ++noted;
                EXPECT_TRUE(baseline_of(page, "line 150"));
                EXPECT_GT(*baseline_of(page, "the note"), *baseline_of(page, "line 150"));
            }
        EXPECT_EQ(noted, 1u);
        // One page per page-full of lines, no more: the row starts under "before".
        const float per_line = h.body;
        const float room = body_height(d.section.page) - 8.0f - (heading ? h.body + 8.0f : 0.0f);
        const auto wanted = static_cast<std::size_t>(std::ceil((150 * per_line + h.body + 6.0f) / room));
        EXPECT_LE(laid.pages.size(), wanted + 1);
        EXPECT_GE(laid.pages.size(), wanted);
        // The heading row and the row's frames stand on each page of the row; the text after may begin the next.
        EXPECT_GE(row_pages + 1, laid.pages.size());
        EXPECT_EQ(heads, heading ? row_pages : 0u);
        EXPECT_TRUE(baseline_of(laid.pages[0], "short"));
        EXPECT_TRUE(baseline_of(laid.pages.back(), "after"));
        EXPECT_EQ(framed, 2 * row_pages * (heading ? 2 : 1));
    }
}

// A row whose cell opens with a picture, which cannot be cut, moves whole to
// the next page when it does not fit the room left.
TEST(Layout, ARowOpeningWithAPictureMovesWhole) {
    const Heights h = heights();
    Document d;
    d.images.push_back(Image{{}, "png", std::nullopt, 40, 3 * h.body});
    ParagraphFormat pushed;
    pushed.space_after = body_height(d.section.page) - h.body - 2 * h.body;
    Table t = Table::grid(1, 2);
    t.rows[0].cells = {Cell{{with_runs({TextRun::image_run(0)}), para("after")}, 1}, Cell{{para("r")}, 1}};
    d.blocks = {para("top", pushed), t};
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 2u);
    EXPECT_EQ(texts(laid.pages[0]), (std::vector<std::string>{"top"}));
    EXPECT_EQ(texts(laid.pages[1]), (std::vector<std::string>{"after", "r"}));
    EXPECT_EQ(of_kind<item::Image>(laid.pages[1]).size(), 1u);
}

// A row kept whole that fits a fresh page but not the room left moves whole,
// and a heading row goes with it to the new page.
TEST(Layout, ARowThatFitsAPageMovesWholeUnderItsHeadingRow) {
    const Heights h = heights();
    Document d;
    Table t = Table::grid(1, 1);
    t.rows[0].header = true;
    t.rows[0].cells[0].paragraphs = {para("Head")};
    for (int i = 0; i < 40; ++i) {
        Row row = Row::empty(1);
        row.cells[0].paragraphs = {para("r" + std::to_string(i)), para("second")};
        row.keep_whole = true;
        t.rows.push_back(row);
    }
    d.blocks = {t};
    const Laid laid = lay_out(d);
    ASSERT_GE(laid.pages.size(), 2u);
    for (const Page& page : laid.pages) {
        ASSERT_TRUE(baseline_of(page, "Head"));
        EXPECT_NEAR(*baseline_of(page, "Head"), baseline_of(laid.pages[0], "Head").value(), 1e-3);
        // Each row's two lines share a page.
        for (const auto& text : of_kind<item::Text>(page))
            if (text.text.starts_with("r")) {
                const float next_line = text.y + h.body + 6.0f;
                bool found = false;
                for (const auto& other : of_kind<item::Text>(page))
                    found = found || (other.text == "second" && std::abs(other.y - next_line) < 1e-3);
                EXPECT_TRUE(found) << text.text;
            }
    }
}

// The frame drawn around a text on its page.
std::optional<item::Frame> frame_of(const Page& page, const item::Text& text) {
    for (const auto& f : of_kind<item::Frame>(page))
        if (text.x >= f.x0 && text.x <= f.x1 && text.y >= f.y0 && text.y <= f.y1) return f;
    return std::nullopt;
}

// Heading rows come back on the pages a table runs onto only while they leave at
// least half a page to the rest; either way every row shows once, inside the body.
TEST(Layout, HeadingRowsRepeatOnlyWhileTheyLeaveHalfAPage) {
    const Heights h = heights();
    const float body = body_height(Document{}.section.page);
    struct Case {
        const char* name;
        int heading_lines;
        bool repeats;
    };
    for (const Case& c : {Case{"a short heading", 2, true},
                          Case{"a heading over half a page", static_cast<int>(body * 0.6f / h.body), false}}) {
        SCOPED_TRACE(c.name);
        Document d;
        Table t = Table::grid(1, 1);
        t.rows[0].header = true;
        for (int i = 0; i < c.heading_lines; ++i) t.rows[0].cells[0].paragraphs.push_back(para(i == 0 ? "Head" : "h"));
        for (int i = 0; i < 80; ++i) {
            Row row = Row::empty(1);
            row.cells[0].paragraphs = {para("row " + std::to_string(i))};
            t.rows.push_back(row);
        }
        d.blocks = {t};
        const Laid laid = lay_out(d);
        ASSERT_GE(laid.pages.size(), 3u);
        const float bottom = 72.0f + body;
        int next = 0;
        std::size_t heads = 0;
        for (const Page& page : laid.pages) {
            for (const auto& text : of_kind<item::Text>(page)) {
                EXPECT_LE(text.y, bottom) << text.text;
                if (text.text == "row " + std::to_string(next)) ++next;
                if (text.text == "Head") ++heads;
            }
        }
        EXPECT_EQ(next, 80) << "row " << next << " is missing or out of order";
        EXPECT_EQ(heads, c.repeats ? laid.pages.size() : 1u);
    }
}

// A row that would fit an empty page but not one under its heading rows is split
// there rather than moved whole past the foot, and its lines keep the cell's
// inset on every page, as the heading's do.
TEST(Layout, ARowTooTallForAPageUnderItsHeadingSplitsAndKeepsItsInset) {
    const Heights h = heights();
    const float body = body_height(Document{}.section.page);
    Document d;
    Table t = Table::grid(2, 1);
    t.rows[0].header = true;
    t.rows[0].cells[0].paragraphs = {para("Head"), para("h2"), para("h3"), para("h4"), para("h5")};
    const int lines = static_cast<int>((body - 5 * h.body) / h.body);  // past the room under the heading
    ASSERT_LT(lines * h.body + 8.0f, body) << "the row would not fit an empty page";
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + (i < lines ? "\n" : "");
    t.rows[1].cells[0].paragraphs = {para(text)};
    d.blocks = {para("before"), t};
    const Laid laid = lay_out(d);
    ASSERT_GE(laid.pages.size(), 2u);
    const float bottom = 72.0f + body;
    int next = 1;
    for (const Page& page : laid.pages) {
        const auto all = of_kind<item::Text>(page);
        std::optional<item::Text> head;
        for (const auto& t : all)
            if (t.text == "Head") head = t;
        bool first_on_page = true;
        for (const auto& line : all) {
            EXPECT_LE(line.y, bottom) << line.text;
            if (line.text != "line " + std::to_string(next)) continue;
            ++next;
            ASSERT_TRUE(head) << "a page of the row without its heading";
            const auto cell = frame_of(page, line), heading = frame_of(page, *head);
            ASSERT_TRUE(cell && heading);
            EXPECT_NEAR(line.x - cell->x0, head->x - heading->x0, 1e-3) << line.text << " lost the cell's inset";
            if (first_on_page) EXPECT_NEAR(line.y - cell->y0, head->y - heading->y0, 1e-3) << line.text;
            first_on_page = false;
        }
    }
    EXPECT_EQ(next, lines + 1) << "line " << next << " is missing or out of order";
}

TEST(Layout, ALineMovesToTheNextPageWithItsFootnote) {
    const Heights h = heights();
    for (bool with_note : {false, true}) {
        SCOPED_TRACE(with_note);
        Document d;
        d.notes.push_back(Note{{para("the note")}, std::nullopt});
        ParagraphFormat pushed;
        // Leaves room for the line and 10 pt: not for a footnote line and its 8 pt gap.
        pushed.space_after = body_height(d.section.page) - 2 * h.body - 10.0f;
        std::vector<TextRun> runs{TextRun::text_run("ref")};
        if (with_note) runs.push_back(TextRun::note_run(0));
        d.blocks = {para("first", pushed), with_runs(runs)};
        const Laid laid = lay_out(d);
        ASSERT_EQ(laid.pages.size(), with_note ? 2u : 1u);
        const Page& last = laid.pages.back();
        ASSERT_TRUE(baseline_of(last, "ref"));
        if (!with_note) continue;
        EXPECT_LT(*baseline_of(last, "ref"), 72.0f + h.body);
        EXPECT_TRUE(baseline_of(last, "the note"));
        // The separator: a third of the text width, 4 pt above the footnotes, which end on the bottom margin.
        const auto rules = of_kind<item::Rule>(last);
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_NEAR(rules[0].x1 - rules[0].x0, text_width(d.section.page) / 3.0f, 1e-3);
        EXPECT_NEAR(rules[0].y0, 72.0f + body_height(d.section.page) - h.note - 4.0f, 1e-3);
    }
}

TEST(Layout, FootnotesThatDoNotFitWaitForTheNextPages) {
    const Heights h = heights();
    Document d;
    std::string longer;
    for (int i = 0; i < 2000; ++i) longer += "word ";
    d.notes.push_back(Note{{para(longer)}, std::nullopt});
    d.notes.push_back(Note{{para("second note")}, std::nullopt});
    d.section.header_footer.footer = {with_runs({TextRun::field_run(Field::NumPages)})};
    d.blocks = {with_runs({TextRun::text_run("start"), TextRun::note_run(0), TextRun::text_run(" and"), TextRun::note_run(1)})};
    const Laid laid = lay_out(d);
    ASSERT_GE(laid.pages.size(), 2u);
    const std::string count = std::to_string(laid.pages.size());
    for (const Page& page : laid.pages) EXPECT_EQ(texts(page).back(), count);  // footnote-only pages counted
    EXPECT_TRUE(baseline_of(laid.pages[0], "start"));
    // The second footnote keeps its order: after the whole first one, on the last page.
    EXPECT_FALSE(baseline_of(laid.pages[0], "second note").has_value());
    const Page& last = laid.pages.back();
    const auto texts_last = texts(last);
    EXPECT_NE(std::find(texts_last.begin(), texts_last.end(), "2"), texts_last.end());
    // Every page's footnotes end on the bottom margin.
    for (const Page& page : laid.pages) {
        const auto notes = of_kind<item::Text>(page);
        float lowest = 0;
        for (const auto& t : notes)
            if (t.look.nominal == 9.0f) lowest = std::max(lowest, t.y);
        EXPECT_LE(lowest, 72.0f + body_height(d.section.page));
        EXPECT_GT(lowest, 72.0f + body_height(d.section.page) - h.note);
    }
}

TEST(Layout, EndnotesFollowTheBodyWhileFootnotesStayAtTheFoot) {
    Document d;
    d.notes.push_back(Note{{para("foot text")}, std::nullopt});
    d.notes.push_back(Note{{para("end text")}, std::nullopt, true});
    d.blocks = {with_runs({TextRun::text_run("body"), TextRun::note_run(0), TextRun::note_run(1)}), para("last")};
    const Laid laid = lay_out(d);
    // The endnotes start a page of their own after the body's last.
    ASSERT_EQ(laid.pages.size(), 2u);
    const Page& page = laid.pages[0];
    ASSERT_TRUE(baseline_of(page, "last") && baseline_of(page, "foot text"));
    EXPECT_FALSE(baseline_of(page, "end text"));
    EXPECT_GT(*baseline_of(page, "foot text"), 72.0f + body_height(d.section.page) / 2.0f);
    EXPECT_EQ(of_kind<item::Rule>(page).size(), 1u);  // one separator, for the footnote only
    const Page& ends = laid.pages[1];
    EXPECT_TRUE(of_kind<item::Rule>(ends).empty());
    const auto all = texts(page), end_texts = texts(ends);
    EXPECT_EQ(std::count(end_texts.begin(), end_texts.end(), "end text"), 1) << "an endnote is not also a footnote";
    EXPECT_EQ(std::count(all.begin(), all.end(), "foot text"), 1);
    EXPECT_EQ(std::count(end_texts.begin(), end_texts.end(), "foot text"), 0);
    // At the top of the text of the endnotes' page, whose margins are their own.
    Typesetter ts(FaceSet::make(catalog()), d);
    const PageSetup end_page = page::endnote_page(d.section.page);
    const float width = text_width(end_page), body = body_height(end_page);
    const Line note = ts.note_lines(1, width, {std::nullopt, 9.0f, body})[0];
    ASSERT_TRUE(baseline_of(ends, "end text"));
    EXPECT_NEAR(*baseline_of(ends, "end text"), end_page.margins.top + note.baseline, 1e-3);
}

TEST(Layout, FootnoteReferencesInBandsAndNotesPlaceNoText) {
    Document d;
    d.notes.push_back(Note{{with_runs({TextRun::text_run("self"), TextRun::note_run(0)})}, std::nullopt});
    d.section.header_footer.header = {with_runs({TextRun::text_run("head"), TextRun::note_run(0)})};
    d.blocks = {with_runs({TextRun::text_run("body"), TextRun::note_run(0)})};
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    const auto all = texts(laid.pages[0]);
    EXPECT_EQ(std::count(all.begin(), all.end(), "self"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "1"), 4);  // body, note number, in the note, header
}

TEST(Layout, EmitDrawsDecorationsAroundThePieces) {
    Document d;
    RunStyle marked;
    marked.highlight = Rgb{255, 255, 0};
    marked.strike = true;
    marked.link = Symbol("https://example.org/");
    ParagraphFormat quote;
    quote.role = Role::Quote{};
    ParagraphFormat code;
    code.role = Role::Code{};
    d.images.push_back(Image{{}, "png", std::nullopt, 40, 30});
    d.blocks = {with_runs({TextRun::text_run("linked words", marked), TextRun::text_run(" plain")}, quote),
                with_runs({TextRun::text_run("code"), TextRun::image_run(0)}, code)};
    const Laid laid = lay_out(d);
    const Page& page = laid.pages[0];
    std::vector<std::size_t> kinds;
    for (const Item& it : page) kinds.push_back(it.index());
    using K = std::vector<std::size_t>;
    // Quote bar; highlight, underline, strike, link, text (one merged piece); the space and the plain word;
    // code background, text, picture.
    EXPECT_EQ(kinds, (K{3, 1, 3, 3, 5, 0, 0, 1, 0, 4}));
    const auto texts_here = texts(page);
    EXPECT_EQ(texts_here[0], "linked words");
    const auto bar = std::get<item::Rule>(page[0]);
    EXPECT_FLOAT_EQ(bar.x0, 72.0f + 24.0f - 12.0f);
    EXPECT_FLOAT_EQ(bar.width, 2.0f);
    const auto image = std::get<item::Image>(page.back());
    EXPECT_FLOAT_EQ(image.x1 - image.x0, 40.0f);
    EXPECT_FLOAT_EQ(image.y1 - image.y0, 30.0f);
    const auto link = std::get<item::Link>(page[4]);
    EXPECT_EQ(link.target, Symbol("https://example.org/"));
}

}  // namespace

namespace {

// A paragraph holding only a table, as the readers keep a table inside a cell.
Paragraph holding(Table table) {
    Paragraph p;
    TextRun run;
    run.text = "\uFFFC";
    Native native;
    native.markup = "<w:tbl/>";
    native.table = std::make_shared<const Table>(std::move(table));
    run.native = std::move(native);
    p.runs.push_back(std::move(run));
    return p;
}

Cell cell_of(std::vector<Paragraph> paragraphs) {
    Cell c;
    c.paragraphs = std::move(paragraphs);
    return c;
}

// An outer table of one cell holding a table of two cells: one a single 30 pt line, the
// other three 8 pt lines beside it with a footnote on the second; then a numbered item
// of words, a table of one cell and more words.
Document nested_with_tall_line() {
    Document d;
    d.notes.push_back(Note{{para("ichki izoh")}, std::nullopt});
    RunStyle big;
    big.size = 30.0f;
    RunStyle small;
    small.size = 8.0f;
    Table inner;
    inner.rows.push_back(Row{});
    inner.rows[0].cells.push_back(cell_of({with_runs({TextRun::text_run("Katta", big)})}));
    inner.rows[0].cells.push_back(cell_of({with_runs({TextRun::text_run("bir", small)}),
                                           with_runs({TextRun::text_run("ikki", small), TextRun::note_run(0)}),
                                           with_runs({TextRun::text_run("uch", small)})}));
    Paragraph item = with_runs({TextRun::text_run("oldin")});
    item.format.list = ListItem{ListKind::Numbered, 0};
    Table plain;
    plain.rows.push_back(Row{});
    plain.rows[0].cells.push_back(cell_of({para("kichik")}));
    item.runs.push_back(holding(plain).runs[0]);
    item.runs.push_back(TextRun::text_run("keyin"));
    Table outer;
    outer.rows.push_back(Row{});
    outer.rows[0].cells.push_back(cell_of({holding(inner), item}));
    d.blocks.push_back(Paragraph::plain("Boshi"));
    d.blocks.push_back(std::move(outer));
    return d;
}

// A band ends only where no line of any cell runs across: every line of a band lies
// inside it, however the cells' lines fall beside one another.
TEST(NestedTables, BandsNeverEndInsideALine) {
    const Document d = nested_with_tall_line();
    Typesetter typesetter(FaceSet::make(catalog()), d);
    const auto& holder = std::get<Table>(d.blocks[1]).rows[0].cells[0].paragraphs[0];
    const std::vector<Line> bands = table_bands(typesetter, *holder.runs[0].native->table, 300.0f, Context{});
    ASSERT_FALSE(bands.empty());
    std::size_t lines = 0;
    for (const Line& band : bands) {
        for (const Placed& p : band.inner) {
            ++lines;
            EXPECT_GE(p.y, -0.01f);
            EXPECT_LE(p.y + p.line.height, band.height + 0.01f) << "a line runs out of its band";
        }
    }
    EXPECT_EQ(lines, 4u);
    // The footnote referenced in the nested cell goes with its band.
    std::size_t notes = 0;
    for (const Line& band : bands) notes += band.notes.size();
    EXPECT_EQ(notes, 1u);
}

// The whole document: the nested cell's footnote at the page foot, the list item's number
// drawn once, before its first words, not again after its table.
TEST(NestedTables, NotesAndListNumbersInsideCells) {
    const Laid laid = lay_out(nested_with_tall_line());
    ASSERT_EQ(laid.pages.size(), 1u);
    const std::vector<std::string> words = texts(laid.pages[0]);
    EXPECT_EQ(std::ranges::count_if(words, [](const std::string& t) { return t.find("ichki izoh") != std::string::npos; }), 1)
        << "the footnote of a nested cell is lost";
    EXPECT_EQ(std::ranges::count(words, std::string("1.")), 1) << "the number drawn again after the table";
    const auto number = baseline_of(laid.pages[0], "1.");
    const auto first = baseline_of(laid.pages[0], "oldin");
    ASSERT_TRUE(number && first);
    EXPECT_FLOAT_EQ(*number, *first);
}

// A table in a cell is no paragraph: the spacing its holding paragraph carries moves nothing.
TEST(NestedTables, ATableInACellTakesNoParagraphSpacing) {
    auto laid_with = [](std::optional<float> space) {
        Table inner;
        inner.rows.push_back(Row{});
        inner.rows[0].cells.push_back(cell_of({para("ichida")}));
        Paragraph table = holding(std::move(inner));
        table.format.space_before = space;
        table.format.space_after = space;
        Table outer;
        outer.rows.push_back(Row{});
        outer.rows[0].cells.push_back(cell_of({para("ustida"), std::move(table), para("ostida")}));
        Document d;
        d.blocks.push_back(std::move(outer));
        return lay_out(d);
    };
    const Laid plain = laid_with(std::nullopt), spaced = laid_with(30.0f);
    for (const char* word : {"ustida", "ichida", "ostida"}) {
        SCOPED_TRACE(word);
        const auto a = baseline_of(plain.pages.at(0), word), b = baseline_of(spaced.pages.at(0), word);
        ASSERT_TRUE(a && b);
        EXPECT_FLOAT_EQ(*a, *b);
    }
}

}  // namespace
