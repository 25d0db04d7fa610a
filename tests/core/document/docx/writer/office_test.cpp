// Edited and fresh packages opened by LibreOffice: converted to text and to
// ODT, with every edit visible in what it made of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/package/package.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/docx/writer/fixture.h"
#include "tests/core/document/docx/writer/package_check.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
namespace fs = std::filesystem;
using kd::Bytes;
using kd::Document;

namespace {

// The place in the list ties an edit to its file and to the converted results. Two entries are
// added later for packages made outside the loop; they leave apply empty, as their documents are
// already written by then.
struct Edit {
    std::string name;
    std::function<void(Document&)> apply;
    // Suits text that the plain text export shows as it stands. Formatting, links and headers are
    // looked for in the ODT instead.
    std::vector<std::string> visible;  // texts LibreOffice must show
    std::string odt_needle;            // something its ODT must hold ("" for nothing)
};

// Searches the top level blocks alone, so text inside a table cell is not found. It throws when
// nothing matches, so an edit cannot be skipped unnoticed. The reference is good only until the
// block list grows.
kd::Paragraph& paragraph_with(Document& d, std::string_view text) {
    for (kd::Block& b : d.blocks) {
        if (auto* p = std::get_if<kd::Paragraph>(&b); p && p->text().find(text) != std::string::npos) return *p;
    }
    throw std::runtime_error("no such paragraph");
}

// Gives an empty string when the file cannot be opened or the part is missing, so a search for a
// needle in it then fails.
std::string odt_part(const fs::path& file, std::string_view name) {
    Bytes bytes = kavrin_test::read_bytes(file);
    auto p = kd::package::Package::open(bytes);
    if (!p) return {};
    auto data = p->read(name);
    if (!data || !*data) return {};
    return std::string((*data)->begin(), (*data)->end());
}

// The format is also the name of the output folder, which is where the tests look for the results:
// edit0.docx becomes txt/edit0.txt. All files go through one run of LibreOffice with a profile
// inside the temporary folder, and the 300 seconds cover the whole batch. Results are named after
// their sources, so the stems must differ.
std::expected<void, std::string> convert(const fs::path& dir, std::string_view to, const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"--convert-to", std::string(to), "--outdir", (dir / std::string(to)).string()};
    for (const fs::path& f : files) args.push_back(f.string());
    return kavrin_test::soffice_run(dir / "profile", args, std::chrono::seconds(300));
}

}  // namespace

TEST(DocxOffice, EditedAndFreshFilesOpenWithTheirEdits) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;

    std::vector<Edit> edits = {
        {"text", [](Document& d) { paragraph_with(d, "Hello").runs[0].text = "Salom "; }, {"Salom world"}, ""},
        {"bold",
         [](Document& d) {
             kd::Paragraph& p = paragraph_with(d, "item one");
             p.runs[0].text = "QalinMatn";
             p.runs[0].style.edit().bold = true;
         },
         {"QalinMatn"}, "fo:font-weight=\"bold\""},
        {"footnote",
         [](Document& d) {
             // The note has to be in the list before the run is made, because the run refers to it
             // by its index, here the last one. The picture below works the same way.
             d.notes.push_back(kd::Note{{kd::Paragraph::plain("YangiIzoh")}, std::nullopt});
             paragraph_with(d, "Report").runs.push_back(kd::Run::note_run(d.notes.size() - 1));
         },
         {}, "YangiIzoh"},
        {"picture",
         [](Document& d) {
             d.images.push_back(kd::Image::from_data(writer_fixture::picture(16, 16, 40), "png"));
             paragraph_with(d, "Report").runs.push_back(kd::Run::image_run(d.images.size() - 1));
         },
         {}, ""},
        {"link",
         [](Document& d) {
             kd::RunStyle s;
             s.link = kd::Symbol("https://kavrin.example/uz");
             paragraph_with(d, "Report").runs.push_back(kd::Run::text_run(" HavolaMatni", s));
         },
         {"HavolaMatni"}, "https://kavrin.example/uz"},
        {"landscape", [](Document& d) { std::swap(d.section.page.width, d.section.page.height); }, {"Report title"},
         "style:print-orientation=\"landscape\""},
        {"header where none existed",
         [](Document& d) { d.section.header_footer.header = {kd::Paragraph::plain("YangiSarlavha")}; }, {},
         "YangiSarlavha"},
        {"vertical tab",
         [](Document& d) { d.blocks.emplace_back(kd::Paragraph::plain("BirinchiQator\vIkkinchiQator")); },
         {"BirinchiQator", "IkkinchiQator"}, "<text:line-break/>"},
    };

    std::vector<fs::path> files;
    // Grows in step with files and edits. The checks at the end use one index for the edit and the
    // stem, so a package added to one list must be added to the others in the same order.
    std::vector<std::string> stems;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        // This edit needs a source without a header, or it would replace one instead of creating
        // it. The choice depends on the name of the edit, so renaming the entry means changing
        // this line too.
        bool with_header = edits[i].name != "header where none existed";
        auto doc = docx::read(writer_fixture::rich_source(with_header));
        ASSERT_TRUE(doc);
        edits[i].apply(*doc);
        auto out = docx::write(*doc);
        ASSERT_TRUE(out) << out.error().display();
        // Checked before LibreOffice sees the file, so that a broken part is reported by name and
        // not merely as text that failed to show up. The loop goes on, and the other edits are
        // still tried.
        for (const std::string& problem : docx_check::problems(*out)) ADD_FAILURE() << problem;
        std::string stem = fmt::format("edit{}", i);
        fs::path file = dir.path() / (stem + ".docx");
        kavrin_test::write_file(file, std::string(out->begin(), out->end()));
        files.push_back(file);
        stems.push_back(stem);
    }

    // A fresh package from a document of another source.
    Document fresh = Document::from_paragraphs({kd::Paragraph::plain("YangiHujjat"), kd::Paragraph::plain("Ikkinchi")});
    fresh.blocks.emplace_back(kd::Table::grid(2, 2));
    // The table was added just before, so the last block is known to be one. The text goes into
    // the last cell of the 2 by 2 grid.
    std::get<kd::Table>(fresh.blocks.back()).rows[1].cells[1].paragraphs = {kd::Paragraph::plain("KatakMatn")};
    fresh.notes.push_back(kd::Note{{kd::Paragraph::plain("FreshNote")}, std::nullopt});
    std::get<kd::Paragraph>(fresh.blocks[0]).runs.push_back(kd::Run::note_run(0));
    fresh.section.header_footer.footer = {kd::Paragraph::plain("PastkiQism")};
    auto fresh_out = docx::write(fresh);
    ASSERT_TRUE(fresh_out);
    for (const std::string& problem : docx_check::problems(*fresh_out)) ADD_FAILURE() << problem;
    kavrin_test::write_file(dir.path() / "fresh.docx", std::string(fresh_out->begin(), fresh_out->end()));
    files.push_back(dir.path() / "fresh.docx");
    stems.push_back("fresh");
    // Added after the loop that applies edits, so that only the checks on the converted files see
    // it.
    edits.push_back({"fresh", {}, {"YangiHujjat", "Ikkinchi", "KatakMatn"}, "PastkiQism"});

    // LibreOffice's own package of a document with a picture, edited: the
    // picture paragraph copied into the header, a word made bold.
    {
        // This first document is only raw material. LibreOffice converts it, and the package it
        // makes is what gets read, edited and written.
        Document doc = Document::from_paragraphs({kd::Paragraph::plain("LibreMatn")});
        doc.images.push_back(kd::Image::from_data(writer_fixture::picture(12, 12, 70), "png"));
        doc.blocks.emplace_back(kd::Paragraph{{kd::Run::image_run(0)}, std::nullopt, {}});
        doc.section.header_footer.header = {kd::Paragraph::plain("EskiSarlavha")};
        auto ours = docx::write(doc);
        ASSERT_TRUE(ours);
        // Both the raw file and the final one are called libre.docx, so the raw one gets a folder
        // of its own.
        fs::create_directories(dir.path() / "lo");
        kavrin_test::write_file(dir.path() / "lo" / "libre.docx", std::string(ours->begin(), ours->end()));
        auto made = docx_tools::soffice_docx(dir.path() / "lo", dir.path() / "lo" / "libre.docx");
        ASSERT_TRUE(made) << made.error();
        const Bytes& theirs = *made;
        auto read = docx::read(theirs);
        ASSERT_TRUE(read) << read.error().display();
        // Points into the blocks of the document. That stays good while the header is changed,
        // since the header is a separate list.
        const kd::Paragraph* picture = nullptr;
        for (const kd::Block& b : read->blocks) {
            if (auto* p = std::get_if<kd::Paragraph>(&b)) {
                for (const kd::Run& r : p->runs) {
                    if (r.image) picture = p;
                }
            }
        }
        ASSERT_NE(picture, nullptr);
        // The paragraph is copied, and its run still refers to the same picture. A header has its
        // own relationships, so the writer must define the picture there as well as for the body;
        // problems() below reports an id that the header uses without defining it.
        read->section.header_footer.header.push_back(*picture);
        kd::Paragraph& text = paragraph_with(*read, "LibreMatn");
        text.runs[0].style.edit().bold = true;
        // The added run is not bold while the one before it is. The text export must still show
        // the two as one phrase, "LibreMatn QoShimcha".
        text.runs.push_back(kd::Run::text_run(" QoShimcha"));
        auto out = docx::write(*read);
        ASSERT_TRUE(out) << out.error().display();
        for (const std::string& problem : docx_check::problems(*out)) ADD_FAILURE() << "libre: " << problem;
        kavrin_test::write_file(dir.path() / "libre.docx", std::string(out->begin(), out->end()));
        files.push_back(dir.path() / "libre.docx");
        stems.push_back("libre");
        edits.push_back({"LibreOffice's package", {}, {"LibreMatn QoShimcha"}, "EskiSarlavha"});
    }

    for (std::string_view to : {"txt", "odt"}) {
        auto converted = convert(dir.path(), to, files);
        ASSERT_TRUE(converted) << converted.error();
    }
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        Bytes txt = kavrin_test::read_bytes(dir.path() / "txt" / (stems[i] + ".txt"));
        std::string text(txt.begin(), txt.end());
        // An empty result ends the test here, because the searches that follow would only repeat
        // that failure.
        ASSERT_FALSE(text.empty()) << "LibreOffice made no text";
        for (const std::string& want : edits[i].visible) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        fs::path odt = dir.path() / "odt" / (stems[i] + ".odt");
        ASSERT_TRUE(fs::exists(odt));
        if (edits[i].name == "LibreOffice's package") {
            // The header (kept in the ODT's styles) shows the picture moved into it.
            EXPECT_NE(odt_part(odt, "styles.xml").find("<draw:image"), std::string::npos);
        }
        if (edits[i].name == "picture") {
            // The new picture travels beside the source's own one.
            Bytes bytes = kavrin_test::read_bytes(odt);
            auto p = kd::package::Package::open(bytes);
            ASSERT_TRUE(p);
            auto pictures = std::count_if(p->entries().begin(), p->entries().end(),
                                          [](const std::string& e) { return e.starts_with("Pictures/"); });
            EXPECT_EQ(pictures, 2);
        }
        if (edits[i].odt_needle.empty()) continue;
        // The two parts are joined because ODT splits the content: the body and its formatting are
        // in content.xml, headers, footers and the page layout in styles.xml. A needle may be in
        // either.
        std::string all = odt_part(odt, "content.xml") + odt_part(odt, "styles.xml");
        bool found = all.find(edits[i].odt_needle) != std::string::npos;
        EXPECT_TRUE(found) << edits[i].odt_needle;
    }
}

// pandoc writes a bare w:sectPr, laid out on the reader's own page: saved unchanged,
// the file keeps that page instead of getting A4 and other margins.
TEST(DocxOffice, BareSectionSavedUnchangedKeepsItsPage) {
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pandoc") || !kavrin_test::on_path("pdfinfo"))
        GTEST_SKIP() << "LibreOffice, pandoc or pdfinfo is not installed";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir / "theirs.md", "# Title\n\nSome text of the report.\n");
    // The returned bytes go to the reader, while the conversion further down takes theirs.docx
    // from the same folder.
    Bytes theirs = docx_tools::pandoc_docx(dir.path(), dir / "theirs.md");
    ASSERT_FALSE(theirs.empty());
    auto doc = docx::read(theirs);
    ASSERT_TRUE(doc) << doc.error().display();
    auto ours = docx::write(*doc);
    ASSERT_TRUE(ours) << ours.error().display();
    kavrin_test::write_file(dir / "ours.docx", std::string_view(reinterpret_cast<const char*>(ours->data()), ours->size()));

    auto converted = convert(dir.path(), "pdf", {dir / "theirs.docx", dir / "ours.docx"});
    ASSERT_TRUE(converted) << converted.error();
    // Gives the whole "Page size:" line as pdfinfo prints it, or "none" when there is no such
    // line, which also covers a failed run. Comparing the lines as text avoids reading numbers out
    // of them.
    auto page_size = [&](std::string_view stem) {
        std::string info;
        kavrin_test::run({"pdfinfo", (dir / "pdf" / (std::string(stem) + ".pdf")).string()}, &info);
        const auto at = info.find("Page size:");
        return at == std::string::npos ? std::string("none") : info.substr(at, info.find('\n', at) - at);
    };
    // Without this, two failed conversions would both give "none" and count as equal.
    EXPECT_NE(page_size("theirs"), "none");
    EXPECT_EQ(page_size("ours"), page_size("theirs"));
}

// Lists read from another format that count from 5 and, after a paragraph
// between, from 3: a fresh package gives each its start, as LibreOffice shows.
TEST(DocxOffice, ListsFromOtherFormatsKeepTheirStartNumbers) {
    // The start belongs to the list and not to the item. The first two items both carry 5, and the
    // second is still shown as 6 because it continues the list.
    auto item = [](std::string text, std::uint32_t start) {
        kd::Paragraph p = kd::Paragraph::plain(std::move(text));
        p.format.list = kd::ListItem{kd::ListKind::Numbered, 0, start};
        return p;
    };
    const Document doc = Document::from_paragraphs(
        {item("Beshinchi", 5), item("Oltinchi", 5), kd::Paragraph::plain("Orada"), item("Uchinchi", 3)});
    auto out = docx::write(doc);
    ASSERT_TRUE(out) << out.error().display();
    for (const std::string& problem : docx_check::problems(*out)) ADD_FAILURE() << problem;
    // Reading the file back comes before the skip, so the start numbers are tested even where
    // LibreOffice is not installed. Block 2 is the plain paragraph between the lists and is left
    // out.
    auto back = docx::read(*out);
    ASSERT_TRUE(back) << back.error().display();
    for (std::size_t i : {0u, 1u, 3u}) {
        SCOPED_TRACE(i);
        const auto& list = std::get<kd::Paragraph>(back->blocks.at(i)).format.list;
        ASSERT_TRUE(list);
        EXPECT_EQ(list->start, i == 3 ? 3u : 5u);
    }

    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir.path() / "started.docx", std::string(out->begin(), out->end()));
    // The filter names UTF-8 outright, so the encoding of the text does not depend on the settings
    // of the machine.
    auto text = kavrin_test::soffice_convert(dir.path() / "started.docx", "txt:Text (encoded):UTF8", dir.path() / "out",
                                             dir.path() / "profile");
    ASSERT_TRUE(text) << text.error();
    const std::string shown = kavrin_test::read_file(*text);
    for (std::string_view label : {"5. Beshinchi", "6. Oltinchi", "3. Uchinchi"})
        EXPECT_NE(shown.find(label), std::string::npos) << label << " in\n" << shown;
}
