// Bordered paragraphs: the room a box's lines take above and below it, against
// LibreOffice's PDF of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <tuple>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/border_fixtures.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core::document;
using kavrin_core::fonts::FontCatalog;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;

struct Word {
    std::string text;
    int page = 0;
    float x0 = 0.0f, y0 = 0.0f;
};

// Every word of the PDF with its page, in pdftotext's order.
std::vector<Word> words_of(const fs::path& pdf) {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &out), 0);
    const std::regex item(R"re(<page |<word xMin="([-.\d]+)" yMin="([-.\d]+)"[^>]*>([^<]*)</word>)re");
    std::vector<Word> words;
    int page = -1;
    for (std::sregex_iterator it(out.begin(), out.end(), item), end; it != end; ++it) {
        if ((*it)[0].str().starts_with("<page")) {
            ++page;
            continue;
        }
        words.push_back({(*it)[3].str(), page, std::stof((*it)[1].str()), std::stof((*it)[2].str())});
    }
    return words;
}

std::vector<Word> exported(const Bytes& bytes, TempDir& dir, DocFormat format = DocFormat::Docx) {
    auto d = read(bytes, format);
    EXPECT_TRUE(d) << d.error().display();
    if (!d) return {};
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    EXPECT_TRUE(done) << done.error().display();
    return done ? words_of(out) : std::vector<Word>{};
}

// Each word on LibreOffice's page, its line within 0.5 pt of LibreOffice's
// (measured from the first line, on every page).
void expect_lines_where_libreoffice_sets_them(const Bytes& bytes, TempDir& dir, DocFormat format = DocFormat::Docx) {
    const std::vector<Word> ours = exported(bytes, dir, format);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string name = format == DocFormat::Odt   ? "case.odt"
                             : format == DocFormat::Rtf ? "case.rtf"
                                                        : "case.docx";
    auto theirs = kavrin_test::soffice_convert(dir.write(name, std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = words_of(*theirs);
    std::string dump;
    for (std::size_t i = 0; i < std::max(ours.size(), office.size()); ++i) {
        const auto show = [&](const std::vector<Word>& w) {
            return i < w.size() ? fmt::format("{} p{} {:.2f} {:.2f}", w[i].text, w[i].page, w[i].x0, w[i].y0)
                                : std::string("-");
        };
        dump += fmt::format("{:<24} {}\n", show(ours), show(office));
    }
    ASSERT_EQ(ours.size(), office.size()) << dump;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        EXPECT_EQ(ours[i].page, office[i].page);
        // From the first line's top: our baselines stand a constant 0.46 pt lower.
        EXPECT_NEAR(ours[i].y0 - ours[0].y0, office[i].y0 - office[0].y0, 0.5f);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.0f);
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << dump;
}

// A box takes its top line's width and space above its first paragraph and its
// bottom line's below its last; paragraphs of equal borders share the box, a
// line between takes its room at each join, and different borders in a row
// are boxes of their own. A style's borders count as the paragraph's own.
TEST(PdfExportBorders, ABoxTakesItsLinesRoomAboveAndBelow) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = border_fixtures::bordered_paragraphs_package();
    const std::vector<Word> ours = exported(bytes, dir);
    const auto top = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? -100.0f : w->y0;
    };
    // Without LibreOffice: 0.75 pt lines 4 pt from the text, Times New Roman's 13.8 pt lines.
    EXPECT_NEAR(top("N1") - top("N0"), 13.8f * 2 + 2 * 4.75f, 0.1f);
    EXPECT_NEAR(top("G02") - top("G00"), 13.8f * 2, 0.1f);
    EXPECT_NEAR(top("G12") - top("G10"), 13.8f * 2 + 2 * 8.75f, 0.1f);
    expect_lines_where_libreoffice_sets_them(bytes, dir);
}

// A page break inside a box gives the next page's part its top line's room
// again; a box opening a page keeps its top room, as no space before does.
TEST(PdfExportBorders, ABoxAtAPageTopKeepsItsTopRoom) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    expect_lines_where_libreoffice_sets_them(border_fixtures::box_at_a_page_break_package(), dir);
}

// A stroked straight line of a PDF's page, top-down points, ends in order, and
// its dash pattern as pdftocairo writes it ("8,2.5"; empty when solid).
struct Stroke {
    float width, x0, y0, x1, y1;
    std::string dashes;
};

std::vector<Stroke> strokes_of(const fs::path& pdf, TempDir& dir, std::string_view name, int page = 1) {
    const fs::path svg = dir / fmt::format("{}{}.svg", name, page);
    const std::string n = std::to_string(page);
    EXPECT_EQ(kavrin_test::run({"pdftocairo", "-svg", "-f", n, "-l", n, pdf.string(), svg.string()}), 0);
    const std::string text = kavrin_test::read_file(svg);
    const std::regex path(
        R"re(stroke-width:([.\d]+);([^"]*)" d="M ([-.\d]+) ([-.\d]+) L ([-.\d]+) ([-.\d]+) " transform="matrix\(1,0,0,-1,0,792\)")re");
    const std::regex dash(R"re(stroke-dasharray:([^;]*);)re");
    std::vector<Stroke> out;
    for (std::sregex_iterator it(text.begin(), text.end(), path), end; it != end; ++it) {
        const auto at = [&](int k) { return std::stof((*it)[k].str()); };
        Stroke s{at(1), at(3), 792.0f - at(4), at(5), 792.0f - at(6), {}};
        const std::string style = (*it)[2].str();
        if (std::smatch m; std::regex_search(style, m, dash)) s.dashes = m[1].str();
        if (s.x0 > s.x1) std::swap(s.x0, s.x1);
        if (s.y0 > s.y1) std::swap(s.y0, s.y1);
        out.push_back(s);
    }
    const auto key = [](const Stroke& s) { return std::tie(s.y0, s.x0, s.y1, s.x1, s.width, s.dashes); };
    std::ranges::sort(out, [&](const Stroke& a, const Stroke& b) { return key(a) < key(b); });
    // What is seen: upright strokes that meet or overlap at one x make one line
    // (LibreOffice draws a paragraph's sides over its spaces, twice where two
    // paragraphs' spaces meet; pdftocairo writes some strokes twice).
    std::ranges::stable_sort(out, [](const Stroke& a, const Stroke& b) {
        return std::tie(a.x0, a.width, a.y0) < std::tie(b.x0, b.width, b.y0);
    });
    std::vector<Stroke> seen;
    for (const Stroke& s : out) {
        Stroke* last = seen.empty() ? nullptr : &seen.back();
        if (last && s.x0 == s.x1 && last->x0 == last->x1 && std::abs(s.x0 - last->x0) < 0.01f &&
            s.width == last->width && s.dashes == last->dashes && s.y0 <= last->y1 + 0.1f) {
            last->y1 = std::max(last->y1, s.y1);
        } else if (!last || key(*last) != key(s)) {
            seen.push_back(s);
        }
    }
    std::ranges::sort(seen, [&](const Stroke& a, const Stroke& b) { return key(a) < key(b); });
    return seen;
}

// The same strokes, each within 0.5 pt, its width within 0.05 pt, its dashes
// alike.
void expect_strokes_alike(const std::vector<Stroke>& ours, const std::vector<Stroke>& office) {
    std::string dump;
    for (const auto& [who, strokes] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Stroke& s : *strokes)
            dump += fmt::format("{} {:.2f} ({:.2f} {:.2f}) ({:.2f} {:.2f}) [{}]\n", who, s.width, s.x0, s.y0, s.x1,
                                s.y1, s.dashes);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].dashes, office[i].dashes);
        EXPECT_NEAR(ours[i].width, office[i].width, 0.05f);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 0.5f);
        EXPECT_NEAR(ours[i].y0, office[i].y0, 0.5f);
        EXPECT_NEAR(ours[i].x1, office[i].x1, 0.5f);
        EXPECT_NEAR(ours[i].y1, office[i].y1, 0.5f);
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << dump;
}

void expect_strokes_where_libreoffice_draws_them(const Bytes& bytes, const fs::path& ours_pdf, TempDir& dir,
                                                 DocFormat format = DocFormat::Docx, int page = 1);

// The box's lines are drawn where LibreOffice draws them: each line its space
// outside the text, the sides of a shared box from its top line to its bottom
// one, a line between inside its box, a style's box.
TEST(PdfExportBorders, ABoxsLinesAreDrawnWhereLibreOfficeDrawsThem) {
    if (!kavrin_test::on_path("pdftocairo")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = border_fixtures::bordered_paragraphs_package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    const std::vector<Stroke> ours = strokes_of(out, dir, "ours");
    // Without LibreOffice: B0's box, 0.75 pt lines at the text (its line 86.55 to 100.35 pt).
    const auto across = std::ranges::find_if(ours, [](const Stroke& s) { return s.y0 == s.y1; });
    ASSERT_NE(across, ours.end());
    EXPECT_NEAR(across->y0, 86.55f - 0.375f, 0.1f);
    EXPECT_NEAR(across->x0, 72.0f - 0.75f, 0.1f);
    EXPECT_NEAR(across->x1, 540.0f + 0.75f, 0.1f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    expect_strokes_where_libreoffice_draws_them(bytes, out, dir);
}

// Every stroke of our PDF's page at LibreOffice's place, width and dashes.
void expect_strokes_where_libreoffice_draws_them(const Bytes& bytes, const fs::path& ours_pdf, TempDir& dir,
                                                 DocFormat format, int page) {
    const std::string name = format == DocFormat::Odt   ? "case.odt"
                             : format == DocFormat::Rtf ? "case.rtf"
                                                        : "case.docx";
    auto theirs = kavrin_test::soffice_convert(dir.write(name, std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Stroke> ours = strokes_of(ours_pdf, dir, "ours", page);
    const std::vector<Stroke> office = strokes_of(*theirs, dir, "office", page);
    expect_strokes_alike(ours, office);
}

fs::path exported_pdf(const Bytes& bytes, DocFormat format, TempDir& dir) {
    auto d = read(bytes, format);
    EXPECT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    if (!d) return out;
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    EXPECT_TRUE(done) << done.error().display();
    return out;
}

// Double, dotted, dashed and thick lines are drawn as LibreOffice draws them,
// in each format: a double as two strokes of the line's width a width apart,
// taking three widths of room; a thick line twice as wide; dashes in
// LibreOffice's own patterns, whatever the width. The text stands where
// LibreOffice sets it beside each.
TEST(PdfExportBorders, EachLineStyleIsDrawnAsLibreOfficeDrawsIt) {
    if (!kavrin_test::on_path("pdftocairo") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    const std::string rtf = border_fixtures::styled_boxes_rtf();
    const std::tuple<std::string_view, Bytes, DocFormat> cases[] = {
        {"docx", border_fixtures::styled_boxes_package(), DocFormat::Docx},
        {"odt", border_fixtures::styled_boxes_odt_package(), DocFormat::Odt},
        {"rtf", Bytes(rtf.begin(), rtf.end()), DocFormat::Rtf},
    };
    for (const auto& [name, bytes, format] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path out = exported_pdf(bytes, format, dir);
        const std::vector<Stroke> ours = strokes_of(out, dir, "ours");
        if (format == DocFormat::Docx) {
            // Without LibreOffice: B1's double of 0.5 pt lines, 4 pt from the text: its top
            // lines 1 pt apart, the outer one reaching 1 pt further out.
            std::vector<Stroke> across;
            for (const Stroke& s : ours)
                if (s.y0 == s.y1 && s.width == 0.5f) across.push_back(s);
            ASSERT_GE(across.size(), 2u);
            EXPECT_NEAR(across[1].y0 - across[0].y0, 1.0f, 0.05f);
            EXPECT_NEAR(across[1].x0 - across[0].x0, 1.0f, 0.05f);
            EXPECT_TRUE(std::ranges::any_of(ours, [](const Stroke& s) { return s.dashes == "8,2.5"; }));
        }
        if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
        expect_strokes_where_libreoffice_draws_them(bytes, out, dir, format);
        TempDir words;
        expect_lines_where_libreoffice_sets_them(bytes, words, format);
    }
}

// A page that cuts a box ends the page's part with the bottom line and keeps
// its room at the page's foot: a line that fits only without it goes on to the
// next page, whose part opens with the top line. Three cuts, one line apart.
TEST(PdfExportBorders, APageCuttingABoxKeepsItsBottomLinesRoom) {
    if (!kavrin_test::on_path("pdftocairo") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    for (const int plain : {38, 39, 40}) {
        SCOPED_TRACE(plain);
        const Bytes bytes = border_fixtures::box_cut_by_a_page_package(plain);
        TempDir dir;
        const std::vector<Word> ours = exported(bytes, dir);
        // Without LibreOffice: page 1 holds 45 lines with the box's 10.75 pt above and below (46 without).
        const auto last = std::ranges::find_if(ours, [](const Word& w) { return w.page == 1; });
        ASSERT_NE(last, ours.end());
        EXPECT_EQ(std::prev(last)->text, fmt::format("G{}", 44 - plain));
        expect_lines_where_libreoffice_sets_them(bytes, dir);
        if (!office_read::available()) continue;
        for (const int page : {1, 2}) {
            SCOPED_TRACE(page);
            TempDir strokes;
            expect_strokes_where_libreoffice_draws_them(bytes, exported_pdf(bytes, DocFormat::Docx, strokes), strokes,
                                                        DocFormat::Docx, page);
        }
    }
}

// An ODT's box takes the same room above and below, and its side lines with
// their padding narrow the text, as LibreOffice sets it.
TEST(PdfExportBorders, AnOdtBoxStandsInsideTheParagraphsMargins) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = border_fixtures::bordered_odt_package();
    const std::vector<Word> ours = exported(bytes, dir, DocFormat::Odt);
    const auto word = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? Word{} : *w;
    };
    // Without LibreOffice: 0.75 pt lines, 4 pt padding.
    EXPECT_NEAR(word("N0").y0 - word("P0").y0, 13.8f * 2 + 2 * 4.75f, 0.2f);
    EXPECT_NEAR(word("B0").x0 - word("P0").x0, 4.75f, 0.2f);
    expect_lines_where_libreoffice_sets_them(bytes, dir, DocFormat::Odt);
}

// An RTF's \\box and \\brdrt ... \\brdrb take the same room as a DOCX's, and
// its side lines stand inside the indents, as an ODT's (LibreOffice's placing).
TEST(PdfExportBorders, AnRtfBoxTakesItsLinesRoom) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const std::string rtf = border_fixtures::bordered_rtf();
    const Bytes bytes(rtf.begin(), rtf.end());
    const std::vector<Word> ours = exported(bytes, dir, DocFormat::Rtf);
    const auto top = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? -100.0f : w->y0;
    };
    // Without LibreOffice: 0.75 pt lines 4 pt from the text; 1.5 pt lines 2 pt from it, one box.
    EXPECT_NEAR(top("N0") - top("P0"), 13.8f * 2 + 2 * 4.75f, 0.2f);
    EXPECT_NEAR(top("N1") - top("G0"), 13.8f * 3 + 3.5f, 0.2f);
    expect_lines_where_libreoffice_sets_them(bytes, dir, DocFormat::Rtf);
}

// Each paragraph's borders as read, in order.
std::vector<std::optional<ParagraphBorders>> borders_of(const Document& d) {
    std::vector<std::optional<ParagraphBorders>> out;
    for (const Block& b : d.blocks)
        if (const auto* p = std::get_if<Paragraph>(&b)) out.push_back(p->format.resolved->borders);
    return out;
}

// A saved DOCX keeps each paragraph's borders, its own and its style's, an
// edited paragraph's too.
TEST(PdfExportBorders, ASavedDocxKeepsTheBorders) {
    auto d = read(border_fixtures::bordered_paragraphs_package(), DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const auto before = borders_of(*d);
    ASSERT_EQ(std::ranges::count_if(before, [](const auto& b) { return b.has_value(); }), 29);
    for (Block& b : d->blocks) {
        auto* p = std::get_if<Paragraph>(&b);
        if (p && (p->text() == "B1" || p->text() == "Y0")) p->push_text(" more", p->runs.front().style);
    }
    auto bytes = write(*d, DocFormat::Docx);
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto again = read(*bytes, DocFormat::Docx);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(borders_of(*again), before);
}

// A saved RTF keeps its paragraphs' borders, their colour too.
TEST(PdfExportBorders, ASavedRtfKeepsTheBorders) {
    const std::string rtf = border_fixtures::bordered_rtf();
    auto d = read(Bytes(rtf.begin(), rtf.end()), DocFormat::Rtf);
    ASSERT_TRUE(d) << d.error().display();
    const auto before = borders_of(*d);
    ASSERT_EQ(std::ranges::count_if(before, [](const auto& b) { return b.has_value(); }), 4);
    ASSERT_TRUE(before[3] && before[3]->top);
    EXPECT_EQ(before[3]->top->colour, 0xFF0000u);
    auto bytes = write(*d, DocFormat::Rtf);
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto again = read(*bytes, DocFormat::Rtf);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(borders_of(*again), before);
}

// A saved ODT keeps its paragraphs' borders and padding, an edited paragraph's too.
TEST(PdfExportBorders, ASavedOdtKeepsTheBorders) {
    auto d = read(border_fixtures::bordered_odt_package(), DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    const auto before = borders_of(*d);
    ASSERT_EQ(std::ranges::count_if(before, [](const auto& b) { return b.has_value(); }), 6);
    for (Block& b : d->blocks) {
        auto* p = std::get_if<Paragraph>(&b);
        if (p && p->text() == "G1") p->push_text(" more", p->runs.front().style);
    }
    auto bytes = write(*d, DocFormat::Odt);
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto again = read(*bytes, DocFormat::Odt);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(borders_of(*again), before);
}

// Each word on the same page as in LibreOffice's PDF of the original, its line
// within 0.5 pt of it (from the first line) and its start within 1 pt.
void expect_words_alike(const std::vector<Word>& got, const std::vector<Word>& want) {
    std::string dump;
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const auto show = [&](const std::vector<Word>& w) {
            return i < w.size() ? fmt::format("{} p{} {:.2f} {:.2f}", w[i].text, w[i].page, w[i].x0, w[i].y0)
                                : std::string("-");
        };
        dump += fmt::format("{:<24} {}\n", show(got), show(want));
    }
    ASSERT_EQ(got.size(), want.size()) << dump;
    bool same = true;
    for (std::size_t i = 0; i < got.size(); ++i) {
        same = same && got[i].text == want[i].text && got[i].page == want[i].page &&
               std::abs((got[i].y0 - got[0].y0) - (want[i].y0 - want[0].y0)) <= 0.5f &&
               std::abs(got[i].x0 - want[i].x0) <= 1.0f;
    }
    EXPECT_TRUE(same) << dump;
}

fs::path office_pdf(const Bytes& bytes, std::string_view name, TempDir& dir) {
    const fs::path in = dir.write(name, std::string(bytes.begin(), bytes.end()));
    auto pdf = kavrin_test::soffice_convert(in, "pdf", dir / fmt::format("office-{}", name), dir / "profile");
    EXPECT_TRUE(pdf) << pdf.error();
    return pdf ? *pdf : fs::path();
}

std::string_view suffix_of(DocFormat f) { return f == DocFormat::Odt ? "odt" : f == DocFormat::Rtf ? "rtf" : "docx"; }

// A file's boxes saved in each other format stand where they stood: the saved
// file in LibreOffice, and read back by our reader into our export, gives the
// words and box strokes of LibreOffice's PDF of the original. DOCX's side lines
// in the margin and its line between, ODT's lines inside the margins, RTF's
// style sheet, colours, widths and spaces.
TEST(PdfExportBorders, BoxesStandWhereTheyStoodWhenSavedInAnotherFormat) {
    if (!kavrin_test::on_path("pdftocairo") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string rtf = border_fixtures::styled_borders_rtf();
    const std::pair<DocFormat, Bytes> sources[] = {
        {DocFormat::Docx, border_fixtures::boxes_to_convert_package()},
        {DocFormat::Odt, border_fixtures::boxes_to_convert_odt()},
        {DocFormat::Rtf, Bytes(rtf.begin(), rtf.end())},
    };
    for (const auto& [from, bytes] : sources) {
        TempDir dir;
        const fs::path original = office_pdf(bytes, fmt::format("original.{}", suffix_of(from)), dir);
        ASSERT_FALSE(original.empty());
        const std::vector<Word> want_words = words_of(original);
        const std::vector<Stroke> want_strokes = strokes_of(original, dir, "original");
        ASSERT_FALSE(want_strokes.empty());
        auto d = read(bytes, from);
        ASSERT_TRUE(d) << d.error().display();
        for (DocFormat to : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf}) {
            if (to == from) continue;
            SCOPED_TRACE(fmt::format("{} saved as {}", suffix_of(from), suffix_of(to)));
            auto saved = write(*d, to);
            ASSERT_TRUE(saved) << saved.error().display();
            {
                SCOPED_TRACE("in LibreOffice");
                const fs::path theirs = office_pdf(*saved, fmt::format("saved.{}", suffix_of(to)), dir);
                ASSERT_FALSE(theirs.empty());
                expect_words_alike(words_of(theirs), want_words);
                expect_strokes_alike(strokes_of(theirs, dir, "saved"), want_strokes);
            }
            {
                SCOPED_TRACE("read back");
                auto again = read(*saved, to);
                ASSERT_TRUE(again) << again.error().display();
                const fs::path ours = dir / fmt::format("ours-{}.pdf", suffix_of(to));
                auto done = pdf_export::export_pdf(*again, engine(), FontCatalog::shared(), ours);
                ASSERT_TRUE(done) << done.error().display();
                expect_words_alike(words_of(ours), want_words);
                expect_strokes_alike(strokes_of(ours, dir, "ours"), want_strokes);
            }
        }
    }
}

// An RTF style's borders are its paragraphs' (a paragraph's own side over its
// style's, a based-on style's own over its base's), as LibreOffice sets them.
TEST(PdfExportBorders, AnRtfStylesBordersAreItsParagraphs) {
    if (!kavrin_test::on_path("pdftocairo") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const std::string rtf = border_fixtures::styled_borders_rtf();
    const Bytes bytes(rtf.begin(), rtf.end());
    auto d = read(bytes, DocFormat::Rtf);
    ASSERT_TRUE(d) << d.error().display();
    const auto read_borders = borders_of(*d);
    ASSERT_EQ(read_borders.size(), 12u);
    for (std::size_t i : {1, 2, 6}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read_borders[i] && read_borders[i]->left && read_borders[i]->top);
        EXPECT_FLOAT_EQ(read_borders[i]->top->space, 4.0f);
    }
    EXPECT_FALSE(read_borders[4]);
    ASSERT_TRUE(read_borders[8] && read_borders[8]->top && read_borders[8]->bottom);
    EXPECT_FLOAT_EQ(read_borders[8]->bottom->width, 3.0f);
    EXPECT_EQ(read_borders[8]->bottom->colour, 0x0000FFu);
    EXPECT_FLOAT_EQ(read_borders[8]->top->width, 0.75f);
    EXPECT_FALSE(read_borders[10]);
    expect_lines_where_libreoffice_sets_them(bytes, dir, DocFormat::Rtf);
    if (HasFatalFailure() || IsSkipped()) return;
    const fs::path ours = dir / "ours.pdf";
    auto theirs = office_pdf(bytes, "case.rtf", dir);
    expect_strokes_alike(strokes_of(ours, dir, "ours"), strokes_of(theirs, dir, "office"));
}

// ODT padding keeps its room on a side without a line and on a paragraph with
// no line at all; paragraphs sharing a box keep it only at the box's ends; a
// paragraph that does not join its equal neighbour keeps a box of its own.
TEST(PdfExportBorders, AnOdtsPaddingWithoutALineKeepsItsRoom) {
    if (!kavrin_test::on_path("pdftocairo") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = border_fixtures::padded_odt_package();
    const std::vector<Word> ours = exported(bytes, dir, DocFormat::Odt);
    const auto word = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? Word{} : *w;
    };
    // Without LibreOffice: 13.8 pt lines, 10 pt padding, a 0.75 pt bottom line.
    EXPECT_NEAR(word("A0").y0 - word("P0").y0, 13.8f + 10.0f, 0.2f);
    EXPECT_NEAR(word("N0").y0 - word("A0").y0, 13.8f + 10.75f, 0.2f);
    EXPECT_NEAR(word("Z0").x0 - word("N0").x0, 10.0f, 0.2f);
    EXPECT_NEAR(word("G1").y0 - word("G0").y0, 13.8f, 0.2f);
    EXPECT_NEAR(word("J1").y0 - word("J0").y0, 13.8f + 2 * 4.75f, 0.2f);
    expect_lines_where_libreoffice_sets_them(bytes, dir, DocFormat::Odt);
    if (HasFatalFailure() || IsSkipped()) return;
    auto theirs = office_pdf(bytes, "case.odt", dir);
    expect_strokes_alike(strokes_of(dir / "ours.pdf", dir, "ours"), strokes_of(theirs, dir, "office"));
}

}  // namespace
