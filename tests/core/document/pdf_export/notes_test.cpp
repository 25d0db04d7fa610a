// Footnotes and endnotes in the export: each kind numbered on its own, the marks
// in the text and the labels beside the notes as LibreOffice's PDF of the same
// DOCX shows them.
#include <gtest/gtest.h>

#include <cctype>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/pdf/pdf_support.h"

namespace {

using namespace kavrin_core::document;
using kavrin_core::fonts::FontCatalog;
using kavrin_test::TempDir;
namespace fs = std::filesystem;

#define REQUIRE_TOOL(tool) \
    if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool " is not installed"

constexpr const char* kWords[] = {"Alfa", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
constexpr const char* kNoteTexts[] = {"Pastki bir", "Oxirgi bir", "Pastki ikki", "Oxirgi ikki", "Pastki uch", "Oxirgi uch"};

// A paragraph of six words, each followed by a note: footnote, endnote, footnote ...
// (footnotes only: all six are footnotes). `endnote_pr` goes into the section's w:endnotePr.
Bytes notes_docx(bool with_endnotes, std::string_view endnote_pr = {}) {
    docx_fixture::Spec spec;
    std::string body = "<w:p>";
    std::string footnotes, endnotes;
    for (int i = 0; i < 6; ++i) {
        const bool end = with_endnotes && i % 2 == 1;
        const std::string kind = end ? "endnote" : "footnote";
        const int id = i + 1;
        body += fmt::format(R"(<w:r><w:t xml:space="preserve">{}{}</w:t></w:r>)", i ? " " : "", kWords[i]);
        body += fmt::format(R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{}Reference w:id="{}"/></w:r>)",
                            kind, id);
        (end ? endnotes : footnotes) += fmt::format(
            R"(<w:{0} w:id="{1}"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{0}Ref/></w:r>)"
            R"(<w:r><w:t xml:space="preserve"> {2}</w:t></w:r></w:p></w:{0}>)",
            kind, id, kNoteTexts[i]);
    }
    body += "</w:p>";
    if (!endnote_pr.empty()) body += fmt::format("<w:sectPr><w:endnotePr>{}</w:endnotePr></w:sectPr>", endnote_pr);
    spec.body = body;
    auto separators = [](std::string_view kind) {
        return fmt::format(R"(<w:{0} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:{0}>)"
                           R"(<w:{0} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:{0}>)",
                           kind);
    };
    spec.rels = {{"rId1", "footnotes", "footnotes.xml"}};
    spec.parts["word/footnotes.xml"] = docx_fixture::part_xml("footnotes", separators("footnote") + footnotes);
    if (with_endnotes) {
        spec.rels.push_back({"rId2", "endnotes", "endnotes.xml"});
        spec.parts["word/endnotes.xml"] = docx_fixture::part_xml("endnotes", separators("endnote") + endnotes);
    }
    spec.parts["[Content_Types].xml"] =
        docx_fixture::office_content_types({{"word/footnotes.xml", "footnotes"}, {"word/endnotes.xml", "endnotes"}});
    return docx_fixture::package_of(spec);
}

std::string pdf_text(const fs::path& pdf) {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"}, &out), 0);
    return out;
}

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The mark after each body word and the label before each note's text, in the
// notes' order, as "Alfa:1 ... | 1:Pastki bir ...".
std::string marks_and_labels(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (const char* word : kWords) {
        const std::size_t found = text.find(word, at);
        if (found == std::string::npos) return out + fmt::format("[{} missing]", word);
        std::size_t end = found + std::string_view(word).size();
        at = end;
        while (end < text.size() && !space(text[end])) ++end;
        out += fmt::format("{}:{} ", word, text.substr(at, end - at));
        at = end;
    }
    out += "|";
    for (const char* note : kNoteTexts) {
        const std::size_t found = text.find(note, at);
        if (found == std::string::npos) {
            out += fmt::format(" [{} missing]", note);
            continue;
        }
        std::size_t end = found;
        while (end > 0 && space(text[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !space(text[start - 1])) --start;
        out += fmt::format(" {}:{}", text.substr(start, end - start), note);
    }
    return out;
}

}  // namespace

// Three footnotes and three endnotes: footnotes 1, 2, 3 and endnotes i, ii, iii
// (the default endnote format, else the one the section names), in the text and beside
// the notes alike; a document of footnotes only keeps 1 to 6.
TEST(PdfExportNotes, EndnotesAreNumberedOnTheirOwnAsLibreOfficeDoes) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        bool endnotes;
        const char* endnote_pr;
        const char* wanted;
    };
    for (const Case& c : {Case{"footnotes and endnotes", true, "",
                               "Alfa:1 Beta:i Gamma:2 Delta:ii Epsilon:3 Zeta:iii | 1:Pastki bir i:Oxirgi bir "
                               "2:Pastki ikki ii:Oxirgi ikki 3:Pastki uch iii:Oxirgi uch"},
                          Case{"endnotes in the file's own format", true, R"(<w:numFmt w:val="upperLetter"/>)",
                               "Alfa:1 Beta:A Gamma:2 Delta:B Epsilon:3 Zeta:C | 1:Pastki bir A:Oxirgi bir "
                               "2:Pastki ikki B:Oxirgi ikki 3:Pastki uch C:Oxirgi uch"},
                          Case{"footnotes only", false, "",
                               "Alfa:1 Beta:2 Gamma:3 Delta:4 Epsilon:5 Zeta:6 | 1:Pastki bir 2:Oxirgi bir "
                               "3:Pastki ikki 4:Oxirgi ikki 5:Pastki uch 6:Oxirgi uch"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes bytes = notes_docx(c.endnotes, c.endnote_pr);
        const fs::path docx = dir / "notes.docx";
        kavrin_test::write_file(docx, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        fs::create_directories(dir / "lo");
        auto theirs = kavrin_test::soffice_convert(docx, "pdf", dir / "lo", dir / "profile");
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(marks_and_labels(pdf_text(*theirs)), c.wanted) << pdf_text(*theirs);

        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        const fs::path ours = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*doc, kavrin_test::pdf::engine(), FontCatalog::shared(), ours);
        ASSERT_TRUE(done) << done.error().display();
        EXPECT_EQ(marks_and_labels(pdf_text(ours)), c.wanted) << pdf_text(ours);
    }
}
