// A page read and saved back unchanged, both opened by LibreOffice as text
// documents: what the model keeps of the page's structure and its own look comes
// back; what it cannot keep is asked about before the save.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "core/document/html/html.h"
#include "core/document/io/io.h"
#include "tests/core/document/office_read.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace kd = kavrin_core::document;

namespace {

constexpr std::string_view kFilter = "HTML (StarWriter)";

constexpr std::string_view kPage = R"(<!DOCTYPE html>
<html><head><title>Sahifa</title>
<style>h1{color:#003366}p{margin-top:0}</style></head>
<body>
<h1 id="boshi">Boshlanish</h1>
<p>Qarang <a href="#oxir">oxiriga</a>.</p>
<table>
<tr><th>Nomi</th><th>Soni</th></tr>
<tr><td>Olma</td><td>1</td></tr>
</table>
<ol start="42"><li>Qirq ikki</li><li>Qirq uch</li></ol>
<p><a href="https://example.org/"><img src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==" width="20" height="20"></a></p>
<p id="oxir">Oxiri matn</p>
</body></html>
)";

kd::Document read_page(std::string_view page) {
    auto d = kd::read(kavrin_test::bytes_of(std::string(page)), kd::DocFormat::Html);
    EXPECT_TRUE(d);
    return d ? std::move(*d) : kd::Document{};
}

}  // namespace

TEST(HtmlSavedPage, KeepsHeaderCellsTargetsListStartLinkedPicturesAndItsLook) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    kavrin_test::TempDir dir;
    const kd::Document doc = read_page(kPage);
    EXPECT_FALSE(doc.is_lossy_as(kd::DocFormat::Html));
    auto saved = kd::write(doc, kd::DocFormat::Html);
    ASSERT_TRUE(saved) << saved.error().display();
    const auto original = dir.write("page.html", kPage);
    const auto copy = dir.write("saved.html", std::string(saved->begin(), saved->end()));

    auto before = office_read::converted(original, "fodt", dir.path(), kFilter);
    auto after = office_read::converted(copy, "fodt", dir.path(), kFilter);
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    struct Feature {
        std::string_view name, needle;
        std::size_t least;  // LibreOffice's reading of the original holds it that often at least
    };
    for (const Feature& f : {Feature{"id targets", "<text:bookmark ", 2}, Feature{"list start", "text:start-value=\"42\"", 1},
                             Feature{"linked picture", "<draw:a ", 1},
                             // the style defined and given to the header cells (directly or as a parent)
                             Feature{"header cells", "Table_20_Heading\"", 2}}) {
        SCOPED_TRACE(f.name);
        EXPECT_GE(office_read::count(*before, f.needle), f.least);
        EXPECT_GE(office_read::count(*after, f.needle), f.least) << std::string(saved->begin(), saved->end());
    }

    // The page's own sheet, not the built-in one, sets the look.
    auto laid_before = office_read::layout(original, dir.path(), kFilter);
    auto laid_after = office_read::layout(copy, dir.path(), kFilter);
    ASSERT_TRUE(laid_before) << laid_before.error();
    ASSERT_TRUE(laid_after) << laid_after.error();
    EXPECT_EQ(laid_after->pages, laid_before->pages);
    for (std::string_view word : {"Boshlanish", "Qarang", "Nomi"}) {
        SCOPED_TRACE(word);
        auto was = laid_before->find(word), now = laid_after->find(word);
        ASSERT_TRUE(was && now);
        EXPECT_NEAR(now->y, was->y, 1.0);
        EXPECT_NEAR(now->x, was->x, 1.0);
    }
}

// A table inside a cell is kept as one object of that cell: its words shown once,
// its own markup written back when the page is saved as a page. LibreOffice reads
// the same nested table and the same words from the original and the save.
TEST(HtmlSavedPage, KeepsATableInsideACell) {
    constexpr std::string_view page =
        "<!DOCTYPE html><html><body><table>"
        "<tr><th>Tashqi</th><th>Jadval</th></tr>"
        "<tr><td>Chapda<table border=\"1\"><tr><td>Ichki bir</td><td rowspan=\"2\">Ichki ikki</td></tr>"
        "<tr><td>Ichki uch</td></tr></table></td><td>O\u2018ngda</td></tr>"
        "</table><p>Oxiri</p></body></html>";
    const kd::Document doc = read_page(page);
    EXPECT_EQ(doc.plain_text(), "Tashqi\tJadval\nChapda\nIchki bir\nIchki ikki\nIchki uch\tO\u2018ngda\nOxiri");
    EXPECT_FALSE(doc.is_lossy_as(kd::DocFormat::Html));
    // Another format gets the nested table's words, not its structure: asked about.
    EXPECT_TRUE(doc.is_lossy_as(kd::DocFormat::Docx));
    EXPECT_TRUE(doc.is_lossy_as(kd::DocFormat::Odt));
    auto saved = kd::write(doc, kd::DocFormat::Html);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string html(saved->begin(), saved->end());
    EXPECT_EQ(office_read::count(html, "<table"), 2u) << html;

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    kavrin_test::TempDir dir;
    const auto original = dir.write("nested.html", std::string(page));
    const auto copy = dir.write("nested-saved.html", html);
    for (std::string_view target : {"odt", "txt:Text (encoded):UTF8"}) {
        SCOPED_TRACE(target);
        auto before = office_read::converted(original, target == "odt" ? "fodt" : target, dir.path(), kFilter);
        auto after = office_read::converted(copy, target == "odt" ? "fodt" : target, dir.path(), kFilter);
        ASSERT_TRUE(before) << before.error();
        ASSERT_TRUE(after) << after.error();
        if (target == "odt") {
            // The inner table inside a cell of the outer one, with its spanned cell.
            EXPECT_EQ(office_read::count(*before, "<table:table "), 2u);
            EXPECT_EQ(office_read::count(*after, "<table:table "), 2u) << html;
            EXPECT_GE(office_read::count(*after, "table:number-rows-spanned=\"2\""), 1u);
        } else {
            auto words = [](const std::string& text) {
                std::multiset<std::string> out;
                std::istringstream in(text);
                for (std::string w; in >> w;) out.insert(w);
                return out;
            };
            EXPECT_EQ(words(*after), words(*before)) << *after;
        }
    }
}

// Cells spanning rows: read as one cell merged down over its rows (a row's
// cells keep their columns), saved back as one spanning cell, which LibreOffice
// reads as the same merge. Markdown has no row spans: the save is asked about and
// writes the merged text once, in the merge's first row.
TEST(HtmlSavedPage, ACellSpanningRowsIsReadAndSavedAsOne) {
    constexpr std::string_view page =
        "<table><tr><td rowspan=\"3\">Uch qator</td><td>b1</td><td>c1</td></tr>"
        "<tr><td>b2</td><td>c2</td></tr><tr><td>b3</td><td>c3</td></tr>"
        "<tr><td>a4</td><td colspan=\"2\" rowspan=\"2\">Keng ikki</td></tr><tr><td>a5</td></tr>"
        "<tr><td>a6</td><td>b6</td><td>c6</td></tr></table>";
    // Per row, each cell's text and whether it goes on with the one above ("^").
    const auto cells = [](const kd::Document& d) {
        std::vector<std::string> out;
        for (const kd::Row& row : std::get<kd::Table>(d.blocks.at(0)).rows) {
            std::string s;
            for (const kd::Cell& cell : row.cells)
                s += (cell.merged_above ? "^" : "") + cell.text() + (cell.span > 1 ? "*2" : "") + "|";
            out.push_back(s);
        }
        return out;
    };
    const std::vector<std::string> want{"Uch qator|b1|c1|", "^|b2|c2|", "^|b3|c3|", "a4|Keng ikki*2|", "a5|^*2|",
                                        "a6|b6|c6|"};
    const kd::Document doc = read_page(page);
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(cells(doc), want);
    for (const kd::DocFormat f : {kd::DocFormat::Html, kd::DocFormat::Docx, kd::DocFormat::Odt, kd::DocFormat::Rtf})
        EXPECT_FALSE(doc.is_lossy_as(f)) << static_cast<int>(f);
    EXPECT_TRUE(doc.is_lossy_as(kd::DocFormat::Markdown));

    auto saved = kd::write(doc, kd::DocFormat::Html);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string html(saved->begin(), saved->end());
    EXPECT_EQ(office_read::count(html, "rowspan=\"3\""), 1u) << html;
    EXPECT_EQ(office_read::count(html, "colspan=\"2\" rowspan=\"2\""), 1u) << html;
    EXPECT_EQ(office_read::count(html, "<td"), 13u) << html;
    EXPECT_EQ(cells(read_page(html)), want) << html;

    auto markdown = kd::write(doc, kd::DocFormat::Markdown);
    ASSERT_TRUE(markdown) << markdown.error().display();
    const std::string md(markdown->begin(), markdown->end());
    for (std::string_view word : {"Uch", "qator", "Keng", "ikki", "b1", "b3", "a5", "c6"})
        EXPECT_EQ(office_read::count(md, word), 1u) << word << "\n" << md;

    EXPECT_FALSE(read_page("<table><tr><td>x</td></tr></table>").is_lossy_as(kd::DocFormat::Html));

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    kavrin_test::TempDir dir;
    auto theirs = office_read::converted(dir.write("spans.html", html), "fodt", dir.path(), kFilter);
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(office_read::count(*theirs, "table:number-rows-spanned=\"3\""), 1u) << *theirs;
    EXPECT_EQ(office_read::count(*theirs, "table:number-rows-spanned=\"2\" table:number-columns-spanned=\"2\""), 1u)
        << *theirs;
    EXPECT_EQ(office_read::count(*theirs, "<table:covered-table-cell"), 5u) << *theirs;
}
