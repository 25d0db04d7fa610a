// Footnotes and endnotes in the export: each kind numbered on its own, the marks
// in the text and the labels beside the notes as LibreOffice's PDF of the same
// DOCX shows them.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/odt/fixture.h"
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
// (footnotes only: all six are footnotes). `sect_pr` goes into the body's w:sectPr,
// `settings` into word/settings.xml; with `first_section`, a paragraph before them
// ends a section of its own whose w:sectPr holds it.
Bytes notes_docx(bool with_endnotes, std::string_view sect_pr = {}, std::string_view settings = {},
                 std::optional<std::string_view> first_section = std::nullopt) {
    docx_fixture::Spec spec;
    std::string body;
    if (first_section)
        body += fmt::format(R"(<w:p><w:pPr><w:sectPr>{}</w:sectPr></w:pPr><w:r><w:t>Muqaddima</w:t></w:r></w:p>)",
                            *first_section);
    body += "<w:p>";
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
    if (!sect_pr.empty()) body += fmt::format("<w:sectPr>{}</w:sectPr>", sect_pr);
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
    if (!settings.empty()) {
        spec.rels.push_back({"rId3", "settings", "settings.xml"});
        spec.parts["word/settings.xml"] = docx_fixture::part_xml("settings", std::string(settings));
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(
        {{"word/footnotes.xml", "footnotes"}, {"word/endnotes.xml", "endnotes"}, {"word/settings.xml", "settings"}});
    return docx_fixture::package_of(spec);
}

// In reading order (-layout) or as drawn (-raw).
std::string pdf_text(const fs::path& pdf, std::string_view mode = "-layout") {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", std::string(mode), "-enc", "UTF-8", pdf.string(), "-"}, &out), 0);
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
                          Case{"endnotes in the file's own format", true,
                               R"(<w:endnotePr><w:numFmt w:val="upperLetter"/></w:endnotePr>)",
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

namespace {

// The export's marks and labels of a document read from `bytes`, and of the same
// document edited, saved in its format (and in the other one: `in_other` where that
// format cannot hold the numbering) and read back.
void expect_ours(const Bytes& bytes, DocFormat format, const fs::path& dir, std::string_view wanted,
                 std::string_view in_other = {}) {
    auto doc = read(bytes, format);
    ASSERT_TRUE(doc) << doc.error().display();
    Document edited = *doc;
    ASSERT_TRUE(!edited.blocks.empty() && std::holds_alternative<Paragraph>(edited.blocks.front()));
    std::get<Paragraph>(edited.blocks.front()).runs.push_back(Run::text_run(" Eta"));
    const DocFormat other = format == DocFormat::Odt ? DocFormat::Docx : DocFormat::Odt;
    std::vector<std::tuple<std::string, Document, std::string_view>> shown;
    shown.emplace_back("read", *doc, wanted);
    for (DocFormat to : {format, other}) {
        auto saved = write(edited, to);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, to);
        ASSERT_TRUE(again) << again.error().display();
        shown.emplace_back(to == format ? "saved and read back" : "saved in the other format and read back",
                           std::move(*again), to == format || in_other.empty() ? wanted : in_other);
    }
    for (const auto& [name, d, want] : shown) {
        SCOPED_TRACE(name);
        const fs::path ours = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(d, kavrin_test::pdf::engine(), FontCatalog::shared(), ours);
        ASSERT_TRUE(done) << done.error().display();
        // As drawn: a note's label comes right before its text whatever their sizes.
        EXPECT_EQ(marks_and_labels(pdf_text(ours, "-raw")), want) << pdf_text(ours, "-raw");
    }
}

void expect_as_libreoffice(const Bytes& bytes, DocFormat format, std::string_view wanted, std::string_view in_other = {}) {
    TempDir dir;
    const fs::path file = dir / (format == DocFormat::Odt ? "notes.odt" : "notes.docx");
    kavrin_test::write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    fs::create_directories(dir / "lo");
    auto theirs = kavrin_test::soffice_convert(file, "pdf", dir / "lo", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(marks_and_labels(pdf_text(*theirs)), wanted) << pdf_text(*theirs);
    expect_ours(bytes, format, dir.path(), wanted, in_other);
}

}  // namespace

// The section's note numbering (format, first number, restart) sets the numbers in the
// text and beside the notes; settings.xml's copy does not, as in LibreOffice. A save keeps it.
TEST(PdfExportNotes, DocxNoteNumberingIsTheSectionsOwn) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        const char* sect_pr;
        const char* settings;
        const char* wanted;
    };
    const Case cases[] = {
        {"formats and first numbers",
         R"(<w:footnotePr><w:numFmt w:val="upperRoman"/><w:numStart w:val="4"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="lowerLetter"/><w:numStart w:val="25"/></w:endnotePr>)",
         "",
         "Alfa:IV Beta:y Gamma:V Delta:z Epsilon:VI Zeta:aa | IV:Pastki bir y:Oxirgi bir V:Pastki ikki z:Oxirgi ikki "
         "VI:Pastki uch aa:Oxirgi uch"},
        {"a first number in the default formats", R"(<w:footnotePr><w:numStart w:val="7"/></w:footnotePr>)"
                                                  R"(<w:endnotePr><w:numStart w:val="4"/></w:endnotePr>)",
         "",
         "Alfa:7 Beta:iv Gamma:8 Delta:v Epsilon:9 Zeta:vi | 7:Pastki bir iv:Oxirgi bir 8:Pastki ikki v:Oxirgi ikki "
         "9:Pastki uch vi:Oxirgi uch"},
        {"numbers that restart on each page start there at 1",
         R"(<w:footnotePr><w:numStart w:val="7"/><w:numRestart w:val="eachPage"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="decimal"/><w:numStart w:val="9"/></w:endnotePr>)",
         "",
         "Alfa:1 Beta:9 Gamma:2 Delta:10 Epsilon:3 Zeta:11 | 1:Pastki bir 9:Oxirgi bir 2:Pastki ikki 10:Oxirgi ikki "
         "3:Pastki uch 11:Oxirgi uch"},
        {"settings beside the section's own", R"(<w:footnotePr><w:numFmt w:val="upperLetter"/></w:footnotePr>)"
                                              R"(<w:endnotePr><w:numStart w:val="2"/></w:endnotePr>)",
         R"(<w:footnotePr><w:numFmt w:val="lowerRoman"/><w:numStart w:val="3"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="decimal"/></w:endnotePr>)",
         "Alfa:A Beta:ii Gamma:B Delta:iii Epsilon:C Zeta:iv | A:Pastki bir ii:Oxirgi bir B:Pastki ikki "
         "iii:Oxirgi ikki C:Pastki uch iv:Oxirgi uch"},
        {"letters go on past z doubled",
         R"(<w:footnotePr><w:numFmt w:val="lowerLetter"/><w:numStart w:val="26"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="upperLetter"/><w:numStart w:val="27"/></w:endnotePr>)",
         "",
         "Alfa:z Beta:AA Gamma:aa Delta:BB Epsilon:bb Zeta:CC | z:Pastki bir AA:Oxirgi bir aa:Pastki ikki "
         "BB:Oxirgi ikki bb:Pastki uch CC:Oxirgi uch"},
        {"settings alone", "",
         R"(<w:footnotePr><w:numFmt w:val="lowerRoman"/><w:numStart w:val="3"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="decimal"/><w:numStart w:val="5"/></w:endnotePr>)",
         "Alfa:1 Beta:i Gamma:2 Delta:ii Epsilon:3 Zeta:iii | 1:Pastki bir i:Oxirgi bir 2:Pastki ikki ii:Oxirgi ikki "
         "3:Pastki uch iii:Oxirgi uch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_as_libreoffice(notes_docx(true, c.sect_pr, c.settings), DocFormat::Docx, c.wanted);
    }
}

// A document of two sections has one note numbering: each setting is the last
// section's that names it, the first section's where the last names none, as in
// LibreOffice; a restart by section is not one.
TEST(PdfExportNotes, DocxNoteNumberingOfTwoSectionsIsEachSettingsLast) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        const char* wanted;
    };
    const Case cases[] = {
        {"the first section's formats and first numbers where the last names none",
         R"(<w:footnotePr><w:numFmt w:val="lowerRoman"/><w:numStart w:val="4"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="upperLetter"/></w:endnotePr>)",
         "",
         "Alfa:iv Beta:A Gamma:v Delta:B Epsilon:vi Zeta:C | iv:Pastki bir A:Oxirgi bir v:Pastki ikki B:Oxirgi ikki "
         "vi:Pastki uch C:Oxirgi uch"},
        {"the first's format, the last's first number",
         R"(<w:footnotePr><w:numFmt w:val="upperLetter"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numStart w:val="5"/></w:endnotePr>)",
         R"(<w:footnotePr><w:numStart w:val="3"/></w:footnotePr>)"
         R"(<w:endnotePr><w:numFmt w:val="decimal"/></w:endnotePr>)",
         "Alfa:C Beta:5 Gamma:D Delta:6 Epsilon:E Zeta:7 | C:Pastki bir 5:Oxirgi bir D:Pastki ikki 6:Oxirgi ikki "
         "E:Pastki uch 7:Oxirgi uch"},
        {"decimal, then lower roman restarting by section",
         R"(<w:footnotePr><w:numFmt w:val="decimal"/></w:footnotePr>)",
         R"(<w:footnotePr><w:numFmt w:val="lowerRoman"/><w:numRestart w:val="eachSect"/></w:footnotePr>)",
         "Alfa:i Beta:i Gamma:ii Delta:ii Epsilon:iii Zeta:iii | i:Pastki bir i:Oxirgi bir ii:Pastki ikki "
         "ii:Oxirgi ikki iii:Pastki uch iii:Oxirgi uch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_as_libreoffice(notes_docx(true, c.last, "", c.first), DocFormat::Docx, c.wanted);
    }
}

namespace {

// The six words and notes of notes_docx as an ODT, with these notes configurations.
Bytes notes_odt(std::string_view configurations) {
    odt_fixture::Spec spec;
    spec.body = "<text:p>";
    for (int i = 0; i < 6; ++i)
        spec.body += fmt::format(
            R"({}{}<text:note text:id="n{}" text:note-class="{}"><text:note-citation>{}</text:note-citation>)"
            R"(<text:note-body><text:p>{}</text:p></text:note-body></text:note>)",
            i ? " " : "", kWords[i], i, i % 2 ? "endnote" : "footnote", i + 1, kNoteTexts[i]);
    spec.body += "</text:p>";
    spec.styles = std::string(configurations);
    spec.masters = R"(<style:master-page style:name="Standard"/>)";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

std::string configuration(std::string_view note_class, std::string_view attributes) {
    return fmt::format(R"(<text:notes-configuration text:note-class="{}" {}/>)", note_class, attributes);
}

}  // namespace

// The notes configurations' formats and start values (counted from 0), a count by page
// starting there at 1.
TEST(PdfExportNotes, OdtNoteNumberingIsTheNotesConfigurations) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        std::string configurations;
        const char* wanted;
        const char* in_docx = "";  // where a DOCX cannot hold the numbering: its letters are synced
    };
    const Case cases[] = {
        {"as a new document has them",
         configuration("footnote", R"(style:num-format="1" text:start-value="0" text:start-numbering-at="document")") +
             configuration("endnote", R"(style:num-format="i" text:start-value="0")"),
         "Alfa:1 Beta:i Gamma:2 Delta:ii Epsilon:3 Zeta:iii | 1:Pastki bir i:Oxirgi bir 2:Pastki ikki ii:Oxirgi ikki "
         "3:Pastki uch iii:Oxirgi uch"},
        {"formats and start values",
         configuration("footnote", R"(style:num-format="i" text:start-value="2" text:start-numbering-at="document")") +
             configuration("endnote", R"(style:num-format="A" text:start-value="0")"),
         "Alfa:iii Beta:A Gamma:iv Delta:B Epsilon:v Zeta:C | iii:Pastki bir A:Oxirgi bir iv:Pastki ikki B:Oxirgi ikki "
         "v:Pastki uch C:Oxirgi uch"},
        {"counted by page, by chapter",
         configuration("footnote", R"(style:num-format="a" text:start-value="4" text:start-numbering-at="page")") +
             configuration("endnote", R"(style:num-format="1" text:start-value="9")"),
         "Alfa:a Beta:10 Gamma:b Delta:11 Epsilon:c Zeta:12 | a:Pastki bir 10:Oxirgi bir b:Pastki ikki 11:Oxirgi ikki "
         "c:Pastki uch 12:Oxirgi uch"},
        {"counted by chapter, letters past z",
         configuration("footnote", R"(style:num-format="I" text:start-value="1" text:start-numbering-at="chapter")") +
             configuration("endnote", R"(style:num-format="a" text:start-value="25")"),
         "Alfa:II Beta:z Gamma:III Delta:aa Epsilon:IV Zeta:ab | II:Pastki bir z:Oxirgi bir III:Pastki ikki "
         "aa:Oxirgi ikki IV:Pastki uch ab:Oxirgi uch",
         "Alfa:II Beta:z Gamma:III Delta:aa Epsilon:IV Zeta:bb | II:Pastki bir z:Oxirgi bir III:Pastki ikki "
         "aa:Oxirgi ikki IV:Pastki uch bb:Oxirgi uch"},
        {"a footnote count that names no counting restarts by page, from 1",
         configuration("footnote", R"(style:num-format="a" text:start-value="4")") +
             configuration("endnote", R"(style:num-format="i" text:start-value="2")"),
         "Alfa:a Beta:iii Gamma:b Delta:iv Epsilon:c Zeta:v | a:Pastki bir iii:Oxirgi bir b:Pastki ikki "
         "iv:Oxirgi ikki c:Pastki uch v:Oxirgi uch"},
        {"letters past z in sync",
         configuration("footnote", R"(style:num-format="a" style:num-letter-sync="true" text:start-value="25" )"
                                       R"(text:start-numbering-at="document")") +
             configuration("endnote", R"(style:num-format="A" style:num-letter-sync="true" text:start-value="26")"),
         "Alfa:z Beta:AA Gamma:aa Delta:BB Epsilon:bb Zeta:CC | z:Pastki bir AA:Oxirgi bir aa:Pastki ikki "
         "BB:Oxirgi ikki bb:Pastki uch CC:Oxirgi uch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_as_libreoffice(notes_odt(c.configurations), DocFormat::Odt, c.wanted, c.in_docx);
    }
}

namespace {

// An ODT in Liberation Serif 12 pt: "Matn" with a note of sixty words and a second
// paragraph "ikkinchi", its paragraphs in the style `note_style` (none: no style
// name), beside the paragraph styles `styles`.
Bytes long_note_odt(std::string_view note_class, std::optional<std::string_view> note_style,
                    std::string_view styles = {}) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += fmt::format("{}soz{}", i ? " " : "", i);
    const std::string named = note_style ? fmt::format(R"( text:style-name="{}")", *note_style) : "";
    odt_fixture::Spec spec;
    spec.body = fmt::format(
        R"(<text:p text:style-name="Standard">Matn<text:note text:id="n1" text:note-class="{}">)"
        R"(<text:note-citation>1</text:note-citation><text:note-body><text:p{}>{}</text:p>)"
        R"(<text:p{}>ikkinchi</text:p></text:note-body></text:note> va</text:p>)",
        note_class, named, words, named);
    spec.styles = R"(<style:default-style style:family="paragraph"><style:text-properties )"
                  R"(style:font-name="Liberation Serif" fo:font-family="'Liberation Serif'" fo:font-size="12pt"/>)"
                  R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)" +
                  std::string(styles);
    spec.styles_automatic = R"(<style:page-layout style:name="pm1"><style:page-layout-properties )"
                            R"(fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" )"
                            R"(fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout>)";
    spec.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// The same note in a DOCX of docDefaults at `half_points`, beside the paragraph
// styles `styles`, its paragraphs in `note_style` when given.
Bytes long_note_docx(int half_points, std::optional<std::string_view> note_style, std::string_view styles = {}) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += fmt::format(" soz{}", i);
    const std::string ppr = note_style ? fmt::format(R"(<w:pPr><w:pStyle w:val="{}"/></w:pPr>)", *note_style) : "";
    docx_fixture::Spec spec;
    spec.body = R"(<w:p><w:r><w:t>Matn</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>)"
                R"(<w:footnoteReference w:id="1"/></w:r><w:r><w:t xml:space="preserve"> va</w:t></w:r></w:p>)"
                R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" )"
                R"(w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
    spec.rels = {{"rId1", "footnotes", "footnotes.xml"}, {"rId2", "styles", "styles.xml"}};
    spec.parts["word/footnotes.xml"] = docx_fixture::part_xml(
        "footnotes", fmt::format(R"(<w:footnote w:id="1"><w:p>{0}<w:r><w:rPr><w:vertAlign w:val="superscript"/>)"
                                 R"(</w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve">{1}</w:t></w:r></w:p>)"
                                 R"(<w:p>{0}<w:r><w:t>ikkinchi</w:t></w:r></w:p></w:footnote>)",
                                 ppr, words));
    spec.parts["word/styles.xml"] = docx_fixture::part_xml(
        "styles", fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" )"
                              R"(w:hAnsi="Liberation Serif"/><w:sz w:val="{}"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
                              R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
                              R"(</w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal">)"
                              R"(<w:name w:val="Normal"/></w:style>{})",
                              half_points, styles));
    spec.parts["[Content_Types].xml"] =
        docx_fixture::office_content_types({{"word/footnotes.xml", "footnotes"}, {"word/styles.xml", "styles"}});
    return docx_fixture::package_of(spec);
}

// Where a note of long_note_odt sits: its first line's top, the next line's top, and
// the top of "ikkinchi" (the note's second paragraph). The number may run into the
// first word ("1soz0").
struct NoteLines {
    float first = 0, second = 0, last = 0;
};

NoteLines note_lines_of(const fs::path& pdf) {
    std::string xml;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &xml), 0);
    const std::regex item(R"re(<word xMin="([-.\d]+)" yMin="([-.\d]+)"[^>]*>([^<]*)</word>)re");
    NoteLines out;
    bool started = false, on_second = false;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        const float y = std::stof((*it)[2]);
        const std::string text = (*it)[3];
        if (!started && text.ends_with("soz0")) {
            started = true;
            out.first = y;
        } else if (started && !on_second && y > out.first + 1.0f) {
            on_second = true;
            out.second = y;
        }
        if (started && text == "ikkinchi") out.last = y;
    }
    return out;
}

}  // namespace

// A note's lines take the size its styles give, as in LibreOffice: a DOCX with no
// footnote style the document default's, an ODT note naming no style the file
// defines LibreOffice's own note style's 10 pt, footnote or endnote; a style the file defines keeps its size.
TEST(PdfExportNotes, NoteLinesTakeTheSizeTheirStylesGive) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        const char* note_class;
        std::optional<std::string_view> style;
        const char* styles = "";
        int docx_size = 0;  // half points: the DOCX of that size instead
    };
    const Case cases[] = {
        {"docx of no footnote style, 12 pt", "footnote", std::nullopt, "", 24},
        {"docx of no footnote style, 11 pt", "footnote", std::nullopt, "", 22},
        {"docx in a footnote text style of 8 pt", "footnote", "FootnoteText",
         R"(<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/>)"
         R"(<w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="16"/></w:rPr></w:style>)",
         24},
        {"footnote of no style", "footnote", std::nullopt},
        {"endnote of no style", "endnote", std::nullopt},
        {"footnote in a Footnote style the file lacks", "footnote", "Footnote"},
        {"footnote in the body's style", "footnote", "Standard"},
        {"footnote in a Footnote style of 8 pt", "footnote", "Footnote",
         R"(<style:style style:name="Footnote" style:family="paragraph"><style:text-properties fo:font-size="8pt"/>)"
         R"(</style:style>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const DocFormat format = c.docx_size ? DocFormat::Docx : DocFormat::Odt;
        const Bytes bytes = c.docx_size ? long_note_docx(c.docx_size, c.style, c.styles)
                                        : long_note_odt(c.note_class, c.style, c.styles);
        const fs::path file = dir / (c.docx_size ? "note.docx" : "note.odt");
        kavrin_test::write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        fs::create_directories(dir / "lo");
        auto pdf = kavrin_test::soffice_convert(file, "pdf", dir / "lo", dir / "profile");
        ASSERT_TRUE(pdf) << pdf.error();
        const NoteLines theirs = note_lines_of(*pdf);
        ASSERT_GT(theirs.second, theirs.first);

        auto doc = read(bytes, format);
        ASSERT_TRUE(doc) << doc.error().display();
        const fs::path ours_pdf = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*doc, kavrin_test::pdf::engine(), FontCatalog::shared(), ours_pdf);
        ASSERT_TRUE(done) << done.error().display();
        const NoteLines ours = note_lines_of(ours_pdf);
        EXPECT_NEAR(ours.second - ours.first, theirs.second - theirs.first, 0.5f);
        EXPECT_NEAR(ours.last - ours.first, theirs.last - theirs.first, 0.5f);
    }
}

namespace {

// Where the start of a long_note_odt note stands: its number's box, the first
// word's left edge and top, and the left edge of the note's next line. A number
// run into the first word ("1soz0") is that word.
struct NoteStart {
    float number_x = 0, number_top = 0, number_bottom = 0, text_x = 0, text_top = 0, text_bottom = 0, next_x = 0;
};

NoteStart note_start_of(const fs::path& pdf) {
    std::string xml;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &xml), 0);
    const std::regex item(R"re(<word xMin="([-.\d]+)" yMin="([-.\d]+)" xMax="([-.\d]+)" yMax="([-.\d]+)">([^<]*)</word>)re");
    struct Box {
        float x, top, bottom;
        std::string text;
    };
    std::vector<Box> words;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it)
        words.push_back(Box{std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[4]), (*it)[5]});
    NoteStart out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!words[i].text.ends_with("soz0")) continue;
        const Box& number = words[i].text == "soz0" && i > 0 ? words[i - 1] : words[i];
        out = NoteStart{number.x, number.top, number.bottom, words[i].x, words[i].top, words[i].bottom, 0};
        for (std::size_t j = i + 1; j < words.size(); ++j)
            if (words[j].top > words[i].top + 1.0f) {
                out.next_x = words[j].x;
                break;
            }
        break;
    }
    return out;
}

}  // namespace

// An ODT note's number as LibreOffice sets it: in the note text's own size on its
// baseline, and where the note's paragraph hangs (LibreOffice's own note style, of
// a note naming no style the file defines) standing in the hang, the text at the
// indent on every line; run into the text where it does not hang. A save writes
// no indent of its own, and LibreOffice's PDF of it sets the note as before.
TEST(PdfExportNotes, AnOdtNotesNumberStandsAsLibreOfficeSetsIt) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        const char* note_class;
        std::optional<std::string_view> style;
    };
    const Case cases[] = {
        {"footnote of no style", "footnote", std::nullopt},
        {"endnote of no style", "endnote", std::nullopt},
        {"footnote in the body's style", "footnote", "Standard"},
    };
    auto expect_near = [](const NoteStart& ours, const NoteStart& theirs) {
        EXPECT_NEAR(ours.number_x, theirs.number_x, 0.5f);
        // Plain: the number's box is the text's, in each PDF's own faces.
        EXPECT_NEAR(ours.number_top - ours.text_top, theirs.number_top - theirs.text_top, 0.5f);
        EXPECT_NEAR(ours.number_bottom - ours.text_bottom, theirs.number_bottom - theirs.text_bottom, 0.5f);
        EXPECT_NEAR(ours.text_x, theirs.text_x, 0.5f);
        EXPECT_NEAR(ours.next_x, theirs.next_x, 0.5f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes bytes = long_note_odt(c.note_class, c.style);
        auto office = [&](const Bytes& file, std::string_view name) {
            const fs::path path = dir / std::string(name);
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
            const fs::path out = dir / (std::string(name) + "-lo");
            fs::create_directories(out);
            auto pdf = kavrin_test::soffice_convert(path, "pdf", out, dir / "profile");
            EXPECT_TRUE(pdf) << pdf.error();
            return pdf ? note_start_of(*pdf) : NoteStart{};
        };
        const NoteStart theirs = office(bytes, "note.odt");
        ASSERT_GT(theirs.next_x, 0.0f);

        auto doc = read(bytes, DocFormat::Odt);
        ASSERT_TRUE(doc) << doc.error().display();
        const fs::path ours_pdf = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*doc, kavrin_test::pdf::engine(), FontCatalog::shared(), ours_pdf);
        ASSERT_TRUE(done) << done.error().display();
        expect_near(note_start_of(ours_pdf), theirs);

        Document fresh = *doc;
        fresh.source.reset();
        for (const auto& [how, document] : {std::pair{"back into its package", &*doc}, std::pair{"fresh", &fresh}}) {
            SCOPED_TRACE(how);
            // A fresh package names no style for a note's paragraph, which LibreOffice then
            // sets in its own note style: only a note of no style keeps its look there.
            if (c.style && document == &fresh) continue;
            auto saved = write(*document, DocFormat::Odt);
            ASSERT_TRUE(saved) << saved.error().display();
            auto package = package::Package::open(*saved);
            ASSERT_TRUE(package);
            auto entry = package->read("content.xml");
            ASSERT_TRUE(entry && *entry);
            const std::string content((*entry)->begin(), (*entry)->end());
            EXPECT_EQ(content.find("margin-left"), std::string::npos) << content;
            EXPECT_EQ(content.find("text-indent"), std::string::npos) << content;
            expect_near(office(*saved, "saved.odt"), theirs);
        }
    }
}
