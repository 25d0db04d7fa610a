// Files made by real producers during the test: LibreOffice converting HTML,
// DOCX and RTF fixtures to ODT packages and flat files, and pandoc from
// Markdown; each read through document::read against a table of expectations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "core/base64.h"
#include "core/document/docx/writer.h"
#include "core/document/odt/odt.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/odt/package_check.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

using namespace odt_fixture;
namespace fs = std::filesystem;
using kavrin_test::on_path;
using kavrin_test::TempDir;

namespace {

constexpr std::string_view kHtml = R"(<html><body>
<h1>Html Heading</h1>
<h2>Html Second</h2>
<p>Plain <b>bold</b> <i>it</i> <a href="https://example.org/x">link</a></p>
<ul><li>b1</li><li>b2<ul><li>b2a<ul><li>b2a1</li></ul></li></ul></li></ul>
<ol><li>n1</li><li>n2</li></ol>
<table border="1" width="400"><col width="100"><col width="300">
<tr><td colspan="2">span</td></tr><tr><td>a</td><td>b</td></tr></table>
<p><img src="data:image/png;base64,{}" width="40" height="20"></p>
</body></html>)";

constexpr std::string_view kRtf =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}})"
    R"({\stylesheet{\s0 Normal;}{\s1\outlinelevel0 heading 1;}})"
    R"({\header\pard\plain Rtf header text\par}{\footer\pard\plain Rtf footer text\par})"
    R"(\pard\plain\s1\outlinelevel0 Rtf Heading\par)"
    R"(\pard\plain Body with a note{\super\chftn}{\footnote\pard\plain{\super\chftn} Rtf note text\par}\par)"
    R"(\pard\plain Commented {\*\atrfstart 1}word{\*\atrfend 1}{\*\atnid CR}{\*\atnauthor Carol})"
    R"(\chatn{\*\annotation{\*\atnref 1}\pard\plain A remark\par}\par})";

constexpr std::string_view kMarkdown = R"(# Markdown Heading

Some *emphasis* and **strong** text with a note.[^1]

- outer
    - inner

| A | B |
|---|---|
| 1 | 2 |

![pic](pic.png){width=2in height=1in}

[^1]: The note text.
)";

std::string png(std::uint32_t w, std::uint32_t h) {
    return kavrin_test::rgb_png(w, h, [](std::uint32_t x, std::uint32_t) {
        return kavrin_test::Rgb{static_cast<std::uint8_t>(x * 20), 0x40, 0x80};
    });
}

Run text_run(std::string text, std::optional<RevisionKind> change = {}) {
    Run run = Run::text_run(std::move(text));
    if (change) run.change = Revision{Symbol("Dora"), *change};
    return run;
}

// A document with what DOCX carries and the HTML cannot: notes, tracked
// changes, header and footer; saved by our DOCX writer.
Bytes docx_fixture_bytes() {
    Document d;
    Paragraph heading = Paragraph::plain("Docx Heading");
    heading.format.role = Role::heading(1);
    Paragraph noted = Paragraph::plain("Docx body");
    noted.runs.push_back(Run::note_run(0));
    d.notes.push_back(Note{{Paragraph::plain("Docx note text")}, std::nullopt});
    Paragraph changed;
    changed.runs = {text_run("Kept "), text_run("added", RevisionKind::Insertion), text_run(" "),
                    text_run("dropped", RevisionKind::Deletion)};
    d.blocks = {heading, noted, changed};
    d.section.header_footer.header = {Paragraph::plain("Docx header text")};
    d.section.header_footer.footer = {Paragraph::plain("Docx footer text")};
    auto bytes = docx::write(d);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
    return bytes ? *bytes : Bytes{};
}

Document without_source(Document d) {
    d.source.reset();
    return d;
}

std::vector<const Paragraph*> all_paragraphs(const Document& d) {
    std::vector<const Paragraph*> out;
    for (const Block& b : d.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(b)) out.push_back(&p);
    }
    return out;
}

const Paragraph* with_text(const Document& d, std::string_view text) {
    for (const Paragraph* p : all_paragraphs(d)) {
        if (p->text().find(text) != std::string::npos) return p;
    }
    return nullptr;
}

const Run* run_with(const Paragraph& p, std::string_view text) {
    for (const Run& r : p.runs) {
        if (r.text.find(text) != std::string::npos) return &r;
    }
    return nullptr;
}

const Table* first_table(const Document& d) {
    for (const Block& b : d.blocks) {
        if (auto* t = std::get_if<Table>(&b)) return t;
    }
    return nullptr;
}

std::string band_text(const std::vector<Paragraph>& band) {
    std::string out;
    for (const Paragraph& p : band) out += p.text();
    return out;
}

void expect_list(const Document& d, std::string_view text, ListItem want) {
    const Paragraph* p = with_text(d, text);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(membership(p->format.list), want) << text;
}

void expect_role(const Document& d, std::string_view text, Role want) {
    const Paragraph* p = with_text(d, text);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(p->format.role, want) << text;
}

void check_html(const Document& d, bool /*flat*/) {
    expect_role(d, "Html Heading", Role::heading(1));
    expect_role(d, "Html Second", Role::heading(2));
    const Paragraph* plain = with_text(d, "Plain");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(run_with(*plain, "bold") && run_with(*plain, "it") && run_with(*plain, "link"));
    EXPECT_TRUE(run_with(*plain, "bold")->style->bold);
    EXPECT_TRUE(run_with(*plain, "it")->style->italic);
    EXPECT_EQ(run_with(*plain, "link")->style->link, Symbol("https://example.org/x"));
    expect_list(d, "b1", {ListKind::Bullet, 0});
    expect_list(d, "b2a", {ListKind::Bullet, 1});
    expect_list(d, "b2a1", {ListKind::Bullet, 2});
    expect_list(d, "n2", {ListKind::Numbered, 0});
    const Table* t = first_table(d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    ASSERT_EQ(t->rows[0].cells.size(), 1u);
    EXPECT_EQ(t->rows[0].cells[0].span, 2u);
    EXPECT_EQ(t->rows[1].cells[1].text(), "b");
    ASSERT_EQ(t->widths.size(), 2u);
    EXPECT_LT(t->widths[0] * 2, t->widths[1]);  // the narrow column stays narrow
    EXPECT_TRUE(t->native.has_value());
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_FALSE(d.images[0].data.empty());
    EXPECT_GT(d.images[0].width, 0.0f);
}

void check_docx(const Document& d, bool flat) {
    expect_role(d, "Docx Heading", Role::heading(1));
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(band_text(d.notes[0].paragraphs), "Docx note text");
    const Paragraph* noted = with_text(d, "Docx body");
    ASSERT_TRUE(noted);
    EXPECT_TRUE(std::ranges::any_of(noted->runs, [](const Run& r) { return r.note == 0u; }));
    const Paragraph* changed = with_text(d, "Kept");
    ASSERT_TRUE(changed);
    const Run* added = run_with(*changed, "added");
    const Run* dropped = run_with(*changed, "dropped");
    ASSERT_TRUE(added && dropped);
    EXPECT_EQ(added->change, (Revision{Symbol("Dora"), RevisionKind::Insertion}));
    // The package holds the deletion in its region, at a point mark; the flat
    // file keeps the deleted text in the body between start and end marks,
    // which mark no run.
    const std::optional<Revision> want_dropped =
        flat ? std::nullopt : std::optional<Revision>(Revision{Symbol("Dora"), RevisionKind::Deletion});
    EXPECT_EQ(dropped->change, want_dropped);
    EXPECT_EQ(band_text(d.section.header_footer.header), "Docx header text");
    EXPECT_EQ(band_text(d.section.header_footer.footer), "Docx footer text");
    EXPECT_GT(d.section.page.margins.top, d.section.page.margins.header);
}

void check_rtf(const Document& d, bool /*flat*/) {
    expect_role(d, "Rtf Heading", Role::heading(1));
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_NE(band_text(d.notes[0].paragraphs).find("Rtf note text"), std::string::npos);
    EXPECT_EQ(band_text(d.section.header_footer.header), "Rtf header text");
    EXPECT_EQ(band_text(d.section.header_footer.footer), "Rtf footer text");
    ASSERT_EQ(d.comments.size(), 1u);
    EXPECT_EQ(d.comments[0].author, "Carol");
    EXPECT_EQ(d.comments[0].text, "A remark");
    const Paragraph* commented = with_text(d, "Commented");
    ASSERT_TRUE(commented);
    EXPECT_TRUE(std::ranges::any_of(commented->runs, [](const Run& r) { return r.comment == 0u; }));
}

void check_markdown(const Document& d) {
    expect_role(d, "Markdown Heading", Role::heading(1));
    const Paragraph* p = with_text(d, "emphasis");
    ASSERT_TRUE(p);
    EXPECT_TRUE(run_with(*p, "emphasis")->style->italic);
    EXPECT_TRUE(run_with(*p, "strong")->style->bold);
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(band_text(d.notes[0].paragraphs), "The note text.");
    expect_list(d, "outer", {ListKind::Bullet, 0});
    expect_list(d, "inner", {ListKind::Bullet, 1});
    const Table* t = first_table(d);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows.size(), 2u);
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_FLOAT_EQ(d.images[0].width, 144.0f);
    EXPECT_FLOAT_EQ(d.images[0].height, 72.0f);
}

struct Made {
    std::string name;
    Bytes bytes;
};

// Each source converted to odt and fodt, every conversion with a profile of its own.
std::vector<Made> soffice_files(const fs::path& dir, const std::vector<fs::path>& sources) {
    std::vector<std::future<Made>> jobs;
    int n = 0;
    for (const fs::path& source : sources) {
        for (std::string_view target : {"odt", "fodt"}) {
            const fs::path work = dir / fmt::format("job{}", n++);
            jobs.push_back(std::async(std::launch::async, [=] {
                fs::create_directories(work / "out");
                // A page opens as a text document, not as a web page.
                const std::string_view filter = source.extension() == ".html" ? "HTML (StarWriter)" : "";
                auto made = kavrin_test::soffice_convert_from(source, filter, target, work / "out", work / "profile");
                return Made{source.filename().string() + "->" + std::string(target),
                            made ? kavrin_test::read_bytes(*made) : Bytes{}};
            }));
        }
    }
    std::vector<Made> out;
    for (auto& job : jobs) out.push_back(job.get());
    return out;
}

TEST(OdtRealFiles, LibreOfficeConversions) {
    if (!on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    TempDir dir;
    kavrin_test::write_file(dir.path() / "pic.png", png(8, 4));
    kavrin_test::write_file(dir.path() / "page.html",
                            fmt::format(fmt::runtime(kHtml), kavrin_core::base64_encode(bytes_of(png(8, 4)))));
    kavrin_test::write_file(dir.path() / "letter.rtf", kRtf);
    const Bytes docx = docx_fixture_bytes();
    kavrin_test::write_file(dir.path() / "report.docx", std::string(docx.begin(), docx.end()));

    const std::vector<Made> files = soffice_files(
        dir.path(), {dir.path() / "page.html", dir.path() / "report.docx", dir.path() / "letter.rtf"});
    const std::vector<std::function<void(const Document&, bool)>> checks = {check_html, check_html, check_docx,
                                                                      check_docx, check_rtf,  check_rtf};
    ASSERT_EQ(files.size(), checks.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        ASSERT_FALSE(files[i].bytes.empty()) << "LibreOffice made nothing";
        // A flat file starts with markup, a package with "PK".
        EXPECT_EQ(files[i].bytes[0] == 'P', i % 2 == 0);
        auto d = read(files[i].bytes, DocFormat::Odt);
        ASSERT_TRUE(d) << d.error().display();
        EXPECT_EQ(d->source, files[i].bytes);
        checks[i](*d, i % 2 == 1);

        // Written back and read again, the document is the same.
        auto back = odt::write(*d);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->at(0) == 'P', i % 2 == 0);
        auto again = read(*back, DocFormat::Odt);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(without_source(*again), without_source(*d));
    }
}

TEST(OdtRealFiles, PandocFromMarkdown) {
    if (!on_path("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    TempDir dir;
    kavrin_test::write_file(dir.path() / "pic.png", png(8, 4));
    kavrin_test::write_file(dir.path() / "notes.md", kMarkdown);
    const fs::path out = dir.path() / "notes.odt";
    ASSERT_EQ(kavrin_test::run({"pandoc", "-f", "markdown", "-t", "odt", "--resource-path", dir.path().string(), "-o",
                                out.string(), (dir.path() / "notes.md").string()}),
              0);
    auto d = read(kavrin_test::read_bytes(out), DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    check_markdown(*d);
    auto back = odt::write(*d);
    ASSERT_TRUE(back) << back.error().display();
    auto again = read(*back, DocFormat::Odt);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(without_source(*again), without_source(*d));
}

// A document read from DOCX, edited the ways a user does, written as a fresh
// package and as a write-back, and opened by LibreOffice and pandoc.
TEST(OdtRealFiles, WrittenFilesOpenElsewhere) {
    if (!on_path("soffice") || !on_path("pandoc")) GTEST_SKIP() << "soffice or pandoc is not installed";
    auto from_docx = read(docx_fixture_bytes(), DocFormat::Docx);
    ASSERT_TRUE(from_docx) << from_docx.error().display();
    Document edited = *from_docx;
    Paragraph added;
    RunStyle bold;
    bold.bold = true;
    RunStyle link;
    link.link = Symbol("https://example.org/z");
    added.push_text("Edited bold", bold);
    added.push_text(" and a link", link);
    added.runs.push_back(Run::note_run(edited.notes.size()));
    edited.notes.push_back(Note{{Paragraph::plain("A new note")}, std::nullopt});
    const std::string picture = png(6, 6);
    edited.images.push_back(Image::from_data(Bytes(picture.begin(), picture.end()), "png"));
    added.runs.push_back(Run::image_run(edited.images.size() - 1));
    kavrin_core::document::Run inserted = kavrin_core::document::Run::text_run(" inserted");
    inserted.change = Revision{Symbol("Eve"), RevisionKind::Insertion};
    added.runs.push_back(inserted);
    added.runs.push_back(Run::text_run("after a break"));
    Paragraph item = Paragraph::plain("Numbered item");
    item.format.list = ListItem{ListKind::Numbered, 0};
    Table table = Table::grid(2, 2);
    table.rows[0].cells = {Cell{{Paragraph::plain("Spanning cell")}, 2}};
    table.rows[1].cells[0].paragraphs = {Paragraph::plain("left")};
    Paragraph commented = Paragraph::plain("Commented here");
    kavrin_core::document::Run anchor = kavrin_core::document::Run::text_run(std::string(kObjectReplacement));
    anchor.comment = edited.comments.size();
    commented.runs.push_back(anchor);
    edited.comments.push_back(Comment{"", "Fay", std::nullopt, "A comment"});
    edited.blocks.push_back(added);
    edited.blocks.push_back(item);
    edited.blocks.push_back(table);
    edited.blocks.push_back(commented);
    edited.section.page = PageSetup::make(page::Paper::A4, true);
    edited.section.header_footer.header = {Paragraph::plain("New header")};

    TempDir dir;
    auto fresh = odt::write(edited);
    ASSERT_TRUE(fresh) << fresh.error().display();
    // Read back, then written back into itself after one more edit.
    EXPECT_EQ(odt_check::problems(*fresh), std::vector<std::string>{});
    auto reread = read(*fresh, DocFormat::Odt);
    ASSERT_TRUE(reread) << reread.error().display();
    auto unchanged = odt::write(*reread);
    ASSERT_TRUE(unchanged) << unchanged.error().display();
    auto round = read(*unchanged, DocFormat::Odt);
    ASSERT_TRUE(round) << round.error().display();
    EXPECT_EQ(without_source(*round), without_source(*reread));
    reread->blocks.push_back(Paragraph::plain("Appended on write-back"));
    auto written_back = odt::write(*reread);
    ASSERT_TRUE(written_back) << written_back.error().display();
    EXPECT_EQ(odt_check::problems(*written_back), std::vector<std::string>{});

    struct File {
        std::string name;
        const Bytes* bytes;
        std::vector<std::string> texts;
    };
    const std::vector<File> files = {
        {"fresh.odt", &*fresh, {"Docx Heading", "Edited bold", "A new note", "Numbered item", "New header", "inserted"}},
        {"back.odt", &*written_back, {"Docx Heading", "Edited bold", "Appended on write-back"}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path path = dir.path() / f.name;
        kavrin_test::write_file(path, std::string(f.bytes->begin(), f.bytes->end()));
        const fs::path work = dir.path() / ("work-" + f.name);
        fs::create_directories(work / "out");
        auto txt = kavrin_test::soffice_convert(path, "txt:Text (encoded):UTF8", work / "out", work / "profile");
        ASSERT_TRUE(txt) << "LibreOffice could not open the file";
        const Bytes text_bytes = kavrin_test::read_bytes(*txt);
        const std::string text(text_bytes.begin(), text_bytes.end());
        for (const std::string& want : f.texts) {
            if (want == "New header" || want == "A new note") continue;  // plain text export leaves bands and notes out
            EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n" << text;
        }
        auto docx = kavrin_test::soffice_convert(path, "docx:MS Word 2007 XML", work / "out", work / "profile");
        ASSERT_TRUE(docx) << "LibreOffice could not convert the file to DOCX";
        auto as_docx = read(kavrin_test::read_bytes(*docx), DocFormat::Docx);
        ASSERT_TRUE(as_docx) << as_docx.error().display();
        EXPECT_TRUE(with_text(*as_docx, "Edited bold"));
        if (f.name == "fresh.odt") {
            EXPECT_EQ(band_text(as_docx->section.header_footer.header), "New header");
            EXPECT_EQ(as_docx->notes.size(), 2u);
            EXPECT_TRUE(as_docx->section.page.is_landscape());
            const Paragraph* numbered = with_text(*as_docx, "Numbered item");
            ASSERT_TRUE(numbered);
            EXPECT_EQ(membership(numbered->format.list), (ListItem{ListKind::Numbered, 0}));
            const Table* t = first_table(*as_docx);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->rows.at(0).cells.at(0).span, 2u);
            EXPECT_EQ(as_docx->comments.size(), 1u);
            EXPECT_EQ(as_docx->images.size(), 1u);
            const Paragraph* edited_paragraph = with_text(*as_docx, "Edited bold");
            ASSERT_TRUE(edited_paragraph);
            EXPECT_TRUE(run_with(*edited_paragraph, "Edited bold")->style->bold);
            const auto* linked = run_with(*edited_paragraph, "and a link");
            ASSERT_TRUE(linked);
            EXPECT_EQ(linked->style->link, Symbol("https://example.org/z"));
            const auto* ins = run_with(*edited_paragraph, "inserted");
            ASSERT_TRUE(ins);
            EXPECT_EQ(ins->change, (Revision{Symbol("Eve"), RevisionKind::Insertion}));
        }
        std::string json;
        ASSERT_EQ(kavrin_test::run({"pandoc", "-f", "odt", "-t", "json", path.string()}, &json), 0);
        EXPECT_NE(json.find("Edited"), std::string::npos);
    }
}

}  // namespace

namespace {

// What LibreOffice shows of an ODT file: its plain text export, list labels included.
std::string shown_by_libreoffice(const fs::path& file, const fs::path& work) {
    fs::create_directories(work / "out");
    auto txt = kavrin_test::soffice_convert(file, "txt:Text (encoded):UTF8", work / "out", work / "profile");
    return txt ? kavrin_test::read_file(*txt) : "LibreOffice could not open " + file.string();
}

}  // namespace

// Open and save with no edit: LibreOffice shows every paragraph's text and list label as
// before. A space after a kept deletion marker follows a space LibreOffice collapses into it;
// a nested bulleted list must keep its own list style or it is shown numbered.
TEST(OdtRealFiles, AnUnchangedSaveShowsTheSameInLibreOffice) {
    if (!on_path("soffice") || !on_path("pandoc")) GTEST_SKIP() << "soffice or pandoc is not installed";
    TempDir dir;
    kavrin_test::write_file(dir / "nested.md", "1. tashqi\n    - ichki\n2. ikkinchi\n\n- bir\n    - ichki\n\nMatn\n");
    ASSERT_EQ(kavrin_test::run({"pandoc", "-f", "markdown", "-t", "odt", "-o", (dir / "nested.odt").string(),
                                (dir / "nested.md").string()}),
              0);
    Spec tracked;
    tracked.body =
        R"(<text:tracked-changes><text:changed-region text:id="ct1"><text:deletion><office:change-info>)"
        R"(<dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info>)"
        R"(<text:p>deleted</text:p></text:deletion></text:changed-region></text:tracked-changes>)"
        R"(<text:p>The <text:change text:change-id="ct1"/><text:s/>and more</text:p>)";
    tracked.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    const Bytes tracked_bytes = package_of(tracked);
    kavrin_test::write_file(dir / "tracked.odt", std::string(tracked_bytes.begin(), tracked_bytes.end()));

    std::vector<std::future<std::pair<std::string, std::string>>> shown;
    for (const char* name : {"nested", "tracked"}) {
        const fs::path source = dir / (std::string(name) + ".odt");
        auto d = read(kavrin_test::read_bytes(source), DocFormat::Odt);
        ASSERT_TRUE(d) << d.error().display();
        auto back = odt::write(*d);
        ASSERT_TRUE(back) << back.error().display();
        const fs::path saved = dir / "saved" / (std::string(name) + ".odt");
        fs::create_directories(saved.parent_path());
        kavrin_test::write_file(saved, std::string(back->begin(), back->end()));
        shown.push_back(std::async(std::launch::async, [=, &dir] {
            return std::pair{shown_by_libreoffice(source, dir / ("work-" + std::string(name))),
                             shown_by_libreoffice(saved, dir / ("work-saved-" + std::string(name)))};
        }));
    }
    const std::pair<std::string, std::string> nested = shown[0].get(), changed = shown[1].get();
    EXPECT_NE(changed.first.find("The deleted and more"), std::string::npos) << changed.first;
    EXPECT_EQ(changed.second, changed.first);
    EXPECT_NE(nested.first.find("ichki"), std::string::npos) << nested.first;
    EXPECT_EQ(nested.second, nested.first);
}
