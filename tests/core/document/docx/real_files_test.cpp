// Packages written by real producers during the test: LibreOffice from HTML and
// ODT fixtures, pandoc from Markdown.
#include <gtest/gtest.h>

#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/sources.h"
#include "tests/core/document/docx/tools.h"
#include "tests/support/png.h"

using namespace docx_fixture;
using namespace docx_tools;
using kavrin_test::on_path;
using kavrin_test::TempDir;
using kavrin_test::write_file;
using namespace docx_sources;
using kavrin_core::document::symbol::Symbol;
namespace document = kavrin_core::document;

namespace {

// Converts three small sources with LibreOffice or pandoc while the test runs, reads each package
// with docx::read and checks the document that comes back. Each test stands alone: it skips when
// its converter is absent, writes its sources to its own TempDir, converts, asserts that
// conversion and reading worked, then finds paragraphs by a piece of their text. The lookup
// helpers return pointers into the Document, null when nothing matches, so the Document must
// outlive them.
const std::string kFfc(kObjectReplacement);

// A w x h red RGB picture.
std::string png(std::uint32_t w, std::uint32_t h) {
    // The callback ignores the coordinates, so two calls with one size describe the same picture;
    // the pandoc test relies on this.
    return kavrin_test::rgb_png(w, h, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0xFF, 0, 0}; });
}

// Sees top-level blocks only; paragraphs inside table cells, notes, headers and footers are not
// collected.
std::vector<const Paragraph*> body_paragraphs(const Document& d) {
    std::vector<const Paragraph*> out;
    for (const Block& b : d.blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) out.push_back(p);
    }
    return out;
}

// Matches a substring and returns the first hit in document order, so the text must not occur
// earlier: "b2" would stop at the item b2, while "b2a" reaches the nested one.
const Paragraph* with_text(const Document& d, std::string_view text) {
    for (const Paragraph* p : body_paragraphs(d)) {
        if (p->text().find(text) != std::string::npos) return p;
    }
    return nullptr;
}

// Compares the run's whole text, unlike with_text, so a word split over two runs or merged with
// its neighbours gives null.
const document::Run* run_with(const Paragraph& p, std::string_view text) {
    for (const document::Run& r : p.runs) {
        if (r.text == text) return &r;
    }
    return nullptr;
}

const Table* first_table(const Document& d) {
    for (const Block& b : d.blocks) {
        if (auto* t = std::get_if<Table>(&b)) return t;
    }
    return nullptr;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body. The
// argument must be a string literal, because it is joined to the message at compile time.
#define REQUIRE_TOOL(tool) \
    if (!on_path(tool)) GTEST_SKIP() << tool " is not installed"

}  // namespace

TEST(DocxRealFiles, LibreOfficeFromHtml) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    write_file(dir.path() / "page.html", kHtml);
    auto made = soffice_docx(dir.path(), dir.path() / "page.html");
    ASSERT_TRUE(made) << made.error();
    const Bytes& bytes = *made;
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    ASSERT_TRUE(with_text(*d, "Title One"));
    EXPECT_EQ(with_text(*d, "Title One")->format.role, Role::heading(1));
    EXPECT_EQ(with_text(*d, "Second")->format.role, Role::heading(2));

    const Paragraph* plain = with_text(*d, "Plain");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(run_with(*plain, "bold") && run_with(*plain, "it") && run_with(*plain, "link"));
    EXPECT_TRUE(run_with(*plain, "bold")->style->bold);
    EXPECT_TRUE(run_with(*plain, "it")->style->italic);
    EXPECT_EQ(run_with(*plain, "link")->style->link, Symbol("https://example.org/x"));

    // Levels count from 0, so b2a, in a list nested in another item, is expected at level 1.
    struct Item {
        std::string_view text;
        ListItem list;
    };
    for (const Item& item : std::initializer_list<Item>{{"b1", {ListKind::Bullet, 0}},
                                                        {"b2a", {ListKind::Bullet, 1}},
                                                        {"n2", {ListKind::Numbered, 0}}}) {
        SCOPED_TRACE(item.text);
        const Paragraph* p = with_text(*d, item.text);
        ASSERT_TRUE(p);
        EXPECT_EQ(membership(p->format.list), item.list);
    }

    const Table* t = first_table(*d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    ASSERT_EQ(t->rows[0].cells.size(), 1u);
    // The colspan="2" cell is one cell of span 2, so this row has one cell while the table still
    // has two columns.
    EXPECT_EQ(t->rows[0].cells[0].span, 2u);
    EXPECT_EQ(t->rows[1].cells.size(), 2u);
    EXPECT_EQ(t->columns(), 2u);
    EXPECT_EQ(t->rows[1].cells[1].text(), "b");
    EXPECT_TRUE(t->native);
}

TEST(DocxRealFiles, LibreOfficeFromOdt) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    write_file(dir.path() / "letter.fodt", kFodt);
    auto made = soffice_docx(dir.path(), dir.path() / "letter.fodt");
    ASSERT_TRUE(made) << made.error();
    const Bytes& bytes = *made;
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    const Paragraph* special = with_text(*d, "Tab");
    ASSERT_TRUE(special);
    // In this literal \there is a tab and then "here". The line break comes back as U+2028, and
    // both special hyphens stay characters of the text.
    EXPECT_EQ(special->text(), "Tab\there\u2028next soft\u00ADhyphen non\u2011breaking");

    // Letter paper; margins and band distances in points.
    const PageSetup& page = d->section.page;
    // 8.5 in x 72 = 612 and 11 in x 72 = 792.
    EXPECT_FLOAT_EQ(page.width, 612.0f);
    EXPECT_FLOAT_EQ(page.height, 792.0f);
    EXPECT_FLOAT_EQ(page.margins.left, 90.0f);
    EXPECT_FLOAT_EQ(page.margins.right, 72.0f);
    // The source's top margin of 0.5 in ends where the header begins, so it becomes the header
    // distance: 0.5 x 72 = 36.
    EXPECT_FLOAT_EQ(page.margins.header, 36.0f);

    ASSERT_EQ(d->comments.size(), 1u);
    EXPECT_EQ(d->comments[0].author, "Carol");
    // The annotation's two paragraphs are joined by a newline.
    EXPECT_EQ(d->comments[0].text, "First line\nSecond line");
    const Paragraph* commented = with_text(*d, "Commented");
    ASSERT_TRUE(commented);
    // One run is enough: the annotation spans only "word", not the whole paragraph.
    EXPECT_TRUE(std::any_of(commented->runs.begin(), commented->runs.end(),
                            [](const document::Run& r) { return r.comment == 0u; }));

    const Paragraph* changed = with_text(*d, "Changed");
    ASSERT_TRUE(changed);
    const document::Run* ins = run_with(*changed, "inserted");
    const document::Run* del = run_with(*changed, "removed");
    // Deleted text stays in the document as a run of its own, marked as a change, so both runs
    // must exist before their changes are read.
    ASSERT_TRUE(ins && ins->change && del && del->change);
    EXPECT_EQ(ins->change->kind, RevisionKind::Insertion);
    EXPECT_EQ(ins->change->author, Symbol("Ann Editor"));
    EXPECT_EQ(del->change->kind, RevisionKind::Deletion);
    EXPECT_EQ(del->change->author, Symbol("Bob"));

    // The break before the last paragraph: a page-break block, or a kept break run.
    bool page_break = std::any_of(d->blocks.begin(), d->blocks.end(),
                                  [](const Block& b) { return std::holds_alternative<PageBreak>(b); });
    for (const Paragraph* p : body_paragraphs(*d)) {
        for (const document::Run& r : p->runs) {
            // This only ever sets the flag, so a PageBreak block found above still counts.
            if (r.native && r.native->markup.find("w:type=\"page\"") != std::string::npos) page_break = true;
        }
    }
    EXPECT_TRUE(page_break);

    ASSERT_EQ(d->section.header_footer.header.size(), 1u);
    EXPECT_EQ(d->section.header_footer.header[0].text(), "Head text");
    ASSERT_EQ(d->section.header_footer.footer.size(), 1u);
    std::vector<Field> fields;
    for (const document::Run& r : d->section.header_footer.footer[0].runs) {
        if (r.field) fields.push_back(*r.field);
    }
    EXPECT_EQ(fields, (std::vector<Field>{Field::Page, Field::NumPages}));
    // Each field adds one replacement character to the text, not the number stored in the source.
    EXPECT_EQ(d->section.header_footer.footer[0].text(), "Page " + kFfc + " of " + kFfc);
}

TEST(DocxRealFiles, PandocFromMarkdown) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    write_file(dir.path() / "notes.md", kMarkdown);
    // The Markdown names pic.png without a folder; pandoc_docx passes this folder as the resource
    // path.
    write_file(dir.path() / "pic.png", png(40, 20));
    Bytes bytes = pandoc_docx(dir.path(), dir.path() / "notes.md");
    // pandoc_docx returns no bytes when pandoc exits with an error.
    ASSERT_FALSE(bytes.empty()) << "pandoc did not convert the text";
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    EXPECT_EQ(with_text(*d, "The Title")->format.role, Role::Title{});
    EXPECT_EQ(with_text(*d, "Heading One")->format.role, Role::heading(1));
    EXPECT_EQ(with_text(*d, "code line")->format.role, Role::Code{});

    const Paragraph* text = with_text(*d, "emphasis");
    ASSERT_TRUE(text);
    EXPECT_TRUE(run_with(*text, "emphasis")->style->italic);
    EXPECT_TRUE(run_with(*text, "strong")->style->bold);
    ASSERT_EQ(d->notes.size(), 1u);
    EXPECT_EQ(text->runs.back().note, 0u);
    ASSERT_EQ(d->notes[0].paragraphs.size(), 1u);
    // Searched rather than compared, so a mark or space before the words does not matter.
    EXPECT_NE(d->notes[0].paragraphs[0].text().find("The note text."), std::string::npos);

    EXPECT_EQ(membership(with_text(*d, "first")->format.list), (ListItem{ListKind::Numbered, 0}));
    EXPECT_EQ(membership(with_text(*d, "nested bullet")->format.list), (ListItem{ListKind::Bullet, 1}));

    const Table* t = first_table(*d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    // The header line A, B is row 0 and the dashes make no row, so "2" is in row 1, cell 1.
    EXPECT_EQ(t->rows[1].cells.at(1).text(), "2");

    // 2 in by 1 in: the drawing's extent in EMU over 12700.
    ASSERT_EQ(d->images.size(), 1u);
    // 1828800 / 12700 = 144 and 914400 / 12700 = 72; the 40 x 20 pixels play no part.
    EXPECT_FLOAT_EQ(d->images[0].width, 144.0f);
    EXPECT_FLOAT_EQ(d->images[0].height, 72.0f);
    EXPECT_EQ(d->images[0].format, "png");
    // Byte equality holds only if the picture is carried over without being encoded again.
    EXPECT_EQ(d->images[0].data, bytes_of(png(40, 20)));

    const Paragraph* link = with_text(*d, "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(run_with(*link, "link")->style->link, Symbol("https://example.com/y"));
}
