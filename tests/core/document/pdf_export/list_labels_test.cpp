// List labels as the export draws them, for small files whose lists say how
// their labels look and where they start: the labels LibreOffice draws for the
// same file are the ones expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/layout.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using kavrin_core::fonts::FontCatalog;

// The first word of each line the export lays out, top to bottom.
std::vector<std::string> exported_labels(const Document& document) {
    // The layout takes its faces from the shared font catalog and its page from the document's own
    // section, so a file's page size and margins decide where the lines fall.
    Layout layout(Typesetter(FaceSet::make(FontCatalog::shared()), document), document.section.page);
    // run() is called on an rvalue, so it may use the layout up; only the returned pages are read
    // from here on.
    const Laid laid = std::move(layout).run();
    std::vector<std::string> out;
    for (const Page& page : laid.pages) {
        // A new map for each page keeps lines at the same height on two pages apart. Baselines are
        // rounded to whole units so that pieces of one line share a key: 99.8 and 100.2 both
        // become 100. The map's ascending order then gives the lines by rising y.
        std::map<long, std::pair<float, std::string>> lines;  // baseline to its leftmost text
        for (const Item& it : page) {
            const auto* t = std::get_if<item::Text>(&it);
            if (!t) continue;
            // The first piece seen on a baseline opens the line, and a later one replaces it only
            // when it stands further left. So a label at x 18 wins over its text at x 36,
            // whichever was drawn first.
            auto [at, fresh] = lines.try_emplace(std::lround(t->y), t->x, t->text);
            if (!fresh && t->x < at->second.first) at->second = {t->x, t->text};
        }
        // What goes out is the whole text of the leftmost piece, so a label compares equal to "5."
        // only if the layout draws it as a piece of its own, apart from the item's text.
        for (const auto& [y, line] : lines) out.push_back(line.second);
    }
    return out;
}

// The lines LibreOffice lays a PDF out with, leading spaces gone.
std::vector<std::string> pdf_lines(const std::filesystem::path& pdf) {
    std::string text;
    // With "-" pdftotext writes to standard output, which is caught in `text`. A failed run gives
    // no lines at all, which the line count in check() then reports.
    if (kavrin_test::run({"pdftotext", "-layout", pdf.string(), "-"}, &text) != 0) return {};
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // pdftotext ends a page with a form feed, which lands in front of the next page's first
        // line and has to go along with the indent. Lines of nothing but these characters are
        // dropped, so an empty paragraph takes no place in the result.
        const auto first = line.find_first_not_of(" \f");
        if (first != std::string::npos) out.push_back(line.substr(first));
    }
    return out;
}

// `level` is counted from 0, as w:ilvl is, while the %1 of a level text means level 0. The text
// goes in unescaped, so it must hold no XML special characters.
std::string docx_item(std::string_view text, int num_id, int level) {
    return fmt::format(R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr></w:pPr>)"
                       R"(<w:r><w:t>{}</w:t></w:r></w:p>)",
                       level, num_id, text);
}

// A DOCX whose numbering part holds those abstract levels (lvl elements of abstract 1) and nums.
Bytes docx_list(std::string_view levels, std::string_view nums, std::string_view body) {
    // The numbering part must be declared in the content types and tied to the document by a
    // relationship, so both are written here beside the part itself.
    docx_fixture::Spec spec;
    spec.body = std::string(body);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "numbering", "numbering.xml"});
    // `nums` follows straight after abstract 1. A caller that needs a second abstractNum puts it
    // at the head of `nums`, since the schema wants all abstractNum elements before the first num.
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml(
        "numbering", fmt::format(R"(<w:abstractNum w:abstractNumId="1">{}</w:abstractNum>{})", levels, nums));
    return docx_fixture::package_of(spec);
}

// An empty `start` leaves the w:start element out altogether, which is not the same as a start of
// 1: start_cases() expects such a level to begin at 0. The indent grows by 720 twips a level (720,
// 1440, 2160), with the label hanging 360 to the left of the text.
std::string docx_level(int level, std::string_view start, std::string_view format, std::string_view text) {
    return fmt::format(R"(<w:lvl w:ilvl="{}">{}<w:numFmt w:val="{}"/><w:lvlText w:val="{}"/>)"
                       R"(<w:pPr><w:ind w:left="{}" w:hanging="360"/></w:pPr></w:lvl>)",
                       level, start.empty() ? "" : fmt::format(R"(<w:start w:val="{}"/>)", start), format, text,
                       720 * (level + 1));
}

std::string odt_item(std::string_view text) { return fmt::format("<text:list-item><text:p>{}</text:p></text:list-item>", text); }

// The name L1 is what ties the list in the body to its style, so it must stay the same in both
// strings. `levels` holds the level styles and `items` whole list-item elements.
Bytes odt_list(std::string_view levels, std::string_view items) {
    odt_fixture::Spec spec;
    spec.automatic = fmt::format(R"(<text:list-style style:name="L1">{}</text:list-style>)", levels);
    spec.body = fmt::format(R"(<text:list text:style-name="L1">{}</text:list>)", items);
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// An RTF list of two levels (each level's control words up to its indents) and
// three items: one of the first level, one of the second, one of the first.
Bytes rtf_list(std::string_view first_level, std::string_view second_level,
               const std::array<std::string_view, 3>& items) {
    // Literal RTF braces are doubled because the string goes through fmt. The arguments are not
    // scanned again, so the level words and items passed in carry single braces. The chain from
    // paragraph to level is \ls1 to the override, its \listid7 to the list, and \ilvl to the
    // level.
    return kavrin_test::bytes_of(fmt::format(
        R"({{\rtf1\ansi\deff0{{\fonttbl{{\f0 Times New Roman;}}}})"
        R"({{\*\listtable{{\list\listtemplateid1{{\listlevel{}\fi-360\li720}}{{\listlevel{}\fi-360\li1440}}\listid7}}}})"
        R"({{\*\listoverridetable{{\listoverride\listid7\listoverridecount0\ls1}}}})"
        "\n\\pard\\ls1\\ilvl0\\fi-360\\li720 {}\\par\n\\pard\\ls1\\ilvl1\\fi-360\\li1440 {}\\par\n"
        "\\pard\\ls1\\ilvl0\\fi-360\\li720 {}\\par\n}}",
        first_level, second_level, items[0], items[1], items[2]));
}

// One input file and the labels expected of its first lines, top to bottom. `file` names the input
// on disk and, with its extension changed, LibreOffice's PDF, so within one set the names must
// differ before the extension.
struct Case {
    const char* name;
    const char* file;
    DocFormat format;
    Bytes bytes;
    std::vector<std::string> labels;
};

std::vector<Case> start_cases() {
    // In \leveltext the first byte is the length and the next the level whose number goes there,
    // so \'02\'00. is that number and a dot, and \levelnumbers gives the number's position, 1.
    // Format 4 is lower-case letters, so a start of 3 shows as "c.".
    const Bytes rtf = rtf_list(R"(\levelnfc0\levelstartat5{\leveltext\'02\'00.;}{\levelnumbers\'01;})",
                               R"(\levelnfc4\levelstartat3{\leveltext\'02\'01.;}{\levelnumbers\'01;})",
                               {"Beshinchi", "Ichki", "Oltinchi"});
    // In the DOCX case both nums share abstract 1, whose first level has counted 4 and 5. The
    // override on num 2 makes its item 9 rather than 6. The empty paragraph before it has no label
    // and adds none to the expected list.
    return {
        {"rtf levelstartat", "start-rtf.rtf", DocFormat::Rtf, rtf, {"5.", "c.", "6."}},
        {"docx start, none given (0) and startOverride", "start-docx.docx", DocFormat::Docx,
         docx_list(docx_level(0, "4", "decimal", "%1.") + docx_level(1, "", "decimal", "%2."),
                   R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                   R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="9"/></w:lvlOverride></w:num>)",
                   docx_item("Tort", 1, 0) + docx_item("Nol", 1, 1) + docx_item("Besh", 1, 0) + "<w:p/>" + docx_item("Toqqiz", 2, 0)),
         {"4.", "0.", "5.", "9."}},
        {"odt start-value", "start-odt.odt", DocFormat::Odt,
         odt_list(R"(<text:list-level-style-number text:level="1" text:start-value="7" style:num-suffix="." style:num-format="1"/>)",
                  odt_item("Yetti") + odt_item("Sakkiz")),
         {"7.", "8."}},
        {"html ol start", "start-html.html", DocFormat::Html,
         kavrin_test::bytes_of("<html><body><ol start=\"42\"><li>Qirq</li><li>Ikki</li></ol></body></html>"),
         {"42.", "43."}},
    };
}

// Each case's labels as the export draws them and, where LibreOffice is at hand,
// as LibreOffice draws the same file (all files in one run of it, a page through
// its text-document filter).
std::vector<Case> label_cases() {
    // The second level's text is three characters long, "(", the number and ")", so its number
    // stands at position 2, not 1. Formats 2 and 3 are lower-case roman and upper-case letters,
    // hence "i)" and "(A)".
    const Bytes rtf = rtf_list(R"(\levelnfc2\levelstartat1{\leveltext\'02\'00);}{\levelnumbers\'01;})",
                               R"x(\levelnfc3\levelstartat1{\leveltext\'03(\'01);}{\levelnumbers\'02;})x",
                               {"Bir", "Ichki", "Ikki"});
    const std::string odt_levels =
        R"x(<text:list-level-style-number text:level="1" style:num-suffix=")" style:num-format="a"/>)x"
        R"x(<text:list-level-style-number text:level="2" style:num-prefix="(" style:num-suffix=")" style:num-format="I"/>)x"
        R"(<text:list-level-style-number text:level="3" style:num-suffix="." style:num-format="1" text:display-levels="3"/>)";
    // A level comes from nesting alone: each inner list sits inside the item above it, after that
    // item's paragraph. The inner lists name no style and so take L1 from the outer one.
    const std::string odt_items =
        "<text:list-item><text:p>Bir</text:p><text:list><text:list-item><text:p>Ichki</text:p><text:list>"
        "<text:list-item><text:p>Chuqur</text:p></text:list-item></text:list></text:list-item></text:list></text:list-item>" +
        odt_item("Ikki");
    // The last item of each file goes back to the first level after deeper ones, which shows that
    // the outer count goes on: "2)", "b)" and "ii)" rather than a new start.
    return {
        {"docx lvlText and numFmt", "labels-docx.docx", DocFormat::Docx,
         docx_list(docx_level(0, "1", "decimal", "%1)") + docx_level(1, "1", "decimal", "%1.%2.") +
                       docx_level(2, "1", "lowerRoman", "(%3)"),
                   R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)",
                   docx_item("Bir", 1, 0) + docx_item("Ichki", 1, 1) + docx_item("Chuqur", 1, 2) + docx_item("Ikki", 1, 0)),
         {"1)", "1.1.", "(i)", "2)"}},
        {"odt prefix, suffix, format and levels shown", "labels-odt.odt", DocFormat::Odt, odt_list(odt_levels, odt_items),
         {"a)", "(I)", "a.I.1.", "b)"}},
        {"rtf leveltext and levelnfc", "labels-rtf.rtf", DocFormat::Rtf, rtf, {"i)", "(A)", "ii)"}},
    };
}

// Numbers as ordinals, words and circled digits, one level each, as LibreOffice draws them.
std::vector<Case> word_cases() {
    const std::string levels = docx_level(0, "1", "ordinal", "%1") + docx_level(1, "1", "cardinalText", "%2:") +
                               docx_level(2, "1", "ordinalText", "(%3)") +
                               docx_level(3, "1", "decimalEnclosedCircle", "%4");
    std::string items;
    // Two items a level, going only deeper, so each level counts 1 and 2 with no return to an
    // outer one. That gives the eight labels below in the order of the levels.
    for (int level = 0; level < 4; ++level) items += docx_item("Birinchi", 1, level) + docx_item("Ikkinchi", 1, level);
    return {{"docx ordinal, cardinal and ordinal text, enclosed circles", "words-docx.docx", DocFormat::Docx,
             docx_list(levels, R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)", items),
             {"1st", "2nd", "One:", "Two:", "(First)", "(Second)", "\u2460", "\u2461"}}};
}

// Two lists one after the other, each of its own num: a num of another
// abstract, or one whose startOverride says so, counts from its start again;
// a num of the same abstract goes on counting, as LibreOffice counts them.
std::vector<Case> restart_cases() {
    const std::string levels = docx_level(0, "1", "decimal", "%1.");
    // This goes in front of the num elements in the cases that use it, so that it lands right
    // after abstract 1 in the numbering part.
    const std::string other = R"(<w:abstractNum w:abstractNumId="2">)" + docx_level(0, "5", "decimal", "%1.") +
                              "</w:abstractNum>";
    const std::string body =
        docx_item("Alpha", 1, 0) + docx_item("Bravo", 1, 0) + docx_item("Charlie", 2, 0) + docx_item("Delta", 2, 0);
    // The cases differ in what the second list's num points to. Two abstracts with identical
    // levels still count apart (1, 2, 1, 2), and so do two that both start at 5, so it is the
    // abstract's identity that matters and not its look or its first number.
    return {
        {"docx nums of one abstract", "restart-same.docx", DocFormat::Docx,
         docx_list(levels,
                   R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                   R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)",
                   body),
         {"1.", "2.", "3.", "4."}},
        {"docx nums of two abstracts", "restart-other.docx", DocFormat::Docx,
         docx_list(levels,
                   other + R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                           R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
                           R"(<w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>)",
                   docx_item("Alpha", 1, 0) + docx_item("Bravo", 1, 0) + docx_item("Charlie", 3, 0) +
                       docx_item("Delta", 3, 0)),
         {"1.", "2.", "5.", "6."}},
        {"docx two abstracts, both from 1", "restart-other-1.docx", DocFormat::Docx,
         docx_list(levels,
                   R"(<w:abstractNum w:abstractNumId="2">)" + levels + "</w:abstractNum>" +
                       R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                       R"(<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>)",
                   body),
         {"1.", "2.", "1.", "2."}},
        {"docx startOverride on the second num", "restart-override.docx", DocFormat::Docx,
         docx_list(levels,
                   R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                   R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/>)"
                   R"(<w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)",
                   body),
         {"1.", "2.", "1.", "2."}},
        {"docx two abstracts, both from 5", "restart-other-5.docx", DocFormat::Docx,
         docx_list(docx_level(0, "5", "decimal", "%1."),
                   other + R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)"
                           R"(<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>)",
                   body),
         {"5.", "6.", "5.", "6."}},
    };
}

// The export is checked for all cases first, and then one LibreOffice run covers the files
// together. An ASSERT that fails here ends this function only, so a caller goes on with whatever
// follows the call.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        std::vector<std::string> ours = exported_labels(*doc);
        // Extra lines are cut off, but a result that is too short stays short. Resizing straight
        // to the label count would pad it with empty strings and hide how many lines there were.
        ours.resize(std::min(ours.size(), c.labels.size()));
        EXPECT_EQ(ours, c.labels);
    }
    // Without both tools the LibreOffice half is left out and the test stands on the export's
    // labels alone; it is not marked as skipped.
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdftotext")) return;
    kavrin_test::TempDir dir;
    const auto out = dir.path() / "out";
    std::vector<std::string> args{"--convert-to", "pdf", "--outdir", out.string()};
    for (const Case& c : cases) {
        const auto file = dir.write(c.file, std::string(c.bytes.begin(), c.bytes.end()));
        // A page is converted in a run of its own because it needs a named import filter, so it is
        // not added to `args`. Its PDF goes to the same folder, where the last loop finds it like
        // the others.
        if (c.format == DocFormat::Html) {
            auto made = kavrin_test::soffice_convert_from(file, "HTML (StarWriter)", "pdf", out, dir.path() / "profile");
            EXPECT_TRUE(made) << made.error();
        } else {
            args.push_back(file.string());
        }
    }
    // A set of cases needs at least one file that is not HTML, or this run would be given options
    // and no file.
    auto ran = kavrin_test::soffice_run(dir.path() / "profile", args);
    ASSERT_TRUE(ran) << ran.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The PDF keeps the input's name with a new extension: start-rtf.rtf is looked for as
        // out/start-rtf.pdf.
        const std::vector<std::string> lines = pdf_lines((out / c.file).replace_extension("pdf"));
        // This must stop the function, not just record a failure, because the loop below indexes
        // `lines` by label.
        ASSERT_GE(lines.size(), c.labels.size()) << "LibreOffice laid out too few lines";
        // A PDF line holds the label and the item's text, so only its beginning is compared. Line
        // i is matched with label i, which works while every item fits on one line; keep the item
        // texts short.
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(c.labels[i])) << "LibreOffice: " << lines[i];
    }
}

}  // namespace

TEST(ListLabels, ListsStartWhereTheFileSays) { check(start_cases()); }

TEST(ListLabels, ANumAfterAnotherCountsAgainWhereLibreOfficeDoes) {
    check(restart_cases());
    // The editor's markers count the same, and saved as DOCX again each list keeps its numbers.
    for (const Case& c : restart_cases()) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        // Only paragraphs at the top level are collected. The markers are compared without
        // trimming, so this works because the bodies in restart_cases() hold list items and
        // nothing else.
        std::vector<Paragraph> paragraphs;
        for (const Block& b : doc->blocks)
            if (const auto* p = std::get_if<Paragraph>(&b)) paragraphs.push_back(*p);
        EXPECT_EQ(metrics::list_markers(paragraphs), c.labels);
        auto bytes = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(bytes);
        auto back = read(*bytes, DocFormat::Docx);
        ASSERT_TRUE(back) << back.error().display();
        // The labels are taken from the document read back, so a num or start lost in writing or
        // reading shows up here as a wrong number.
        std::vector<std::string> ours = exported_labels(*back);
        ours.resize(std::min(ours.size(), c.labels.size()));
        EXPECT_EQ(ours, c.labels);
    }
}

// Lists made in the program, saved as DOCX with no file's markup to keep: a count
// that starts again inside a list (1. 2. then 5. 6.) and a list after another that
// begins at the number the first began at (5. 6. then 5. 6.) read back, and show in
// LibreOffice, as they were counted.
TEST(ListLabels, ASavedListCountsAgainWhereItsItemsDo) {
    // Every item of a list carries the list's start, not just the first. A start that differs from
    // the item before begins a new count, and an equal one goes on counting, unless `restart` is
    // set.
    auto item = [](std::string text, std::optional<std::uint32_t> start, bool restart = false) {
        Paragraph p = Paragraph::plain(std::move(text));
        p.format.list = ListItem{ListKind::Numbered, 0, start, restart};
        return p;
    };
    struct Made {
        const char* name;
        const char* file;
        std::vector<Paragraph> paragraphs;
        std::vector<std::string> labels;
    };
    // Starts of none, none, 5, 5 count 1, 2, 5, 6. In the second case all four starts are 5, so
    // `restart` on Charlie is what brings the count back to 5; the third case, without it, reaches
    // 7 on its third item.
    const std::vector<Made> made = {
        {"a start inside a list", "saved-mid.docx",
         {item("Alpha", std::nullopt), item("Bravo", std::nullopt), item("Charlie", 5), item("Delta", 5)},
         {"1.", "2.", "5.", "6."}},
        {"a list again from the same start", "saved-again.docx",
         {item("Alpha", 5), item("Bravo", 5), item("Charlie", 5, true), item("Delta", 5)},
         {"5.", "6.", "5.", "6."}},
        {"one list from 5", "saved-on.docx", {item("Alpha", 5), item("Bravo", 5), item("Charlie", 5)},
         {"5.", "6.", "7."}},
    };
    std::vector<Case> cases;
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        // The markers are checked before anything is saved, so a fault in the counting shows apart
        // from one in the writer.
        EXPECT_EQ(metrics::list_markers(m.paragraphs), m.labels);
        auto bytes = write(Document::from_paragraphs(m.paragraphs), DocFormat::Docx);
        ASSERT_TRUE(bytes) << bytes.error().display();
        // The bytes just written become the case's input file, so check() reads them back and
        // hands the same bytes to LibreOffice. The name and file pointers may be copied because
        // they point at string literals.
        cases.push_back({m.name, m.file, DocFormat::Docx, std::move(*bytes), m.labels});
    }
    check(cases);
}

TEST(ListLabels, LabelsAreTheFilesLevelTextInItsNumberFormats) { check(label_cases()); }

TEST(ListLabels, NumbersAsOrdinalsWordsAndCircles) { check(word_cases()); }

// Formats the export draws in decimal keep the level's own text, and a format
// a later version wraps in mc:AlternateContent is read by its fallback.
// (LibreOffice draws the Choice's custom "001." and Hebrew letters here.)
TEST(ListLabels, OtherFormatsAreDecimalInTheLevelsText) {
    // Written out by hand because docx_level() can only give a plain w:numFmt. The mc prefix is
    // declared on the element itself, and the quote that opens its value begins the next literal
    // piece.
    const std::string alternate =
        R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><mc:AlternateContent xmlns:mc=)"
        R"("http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="w14"><w:numFmt )"
        R"(w:val="custom" w:format="001, 002, 003, ..."/></mc:Choice><mc:Fallback><w:numFmt w:val="decimal"/>)"
        R"(</mc:Fallback></mc:AlternateContent><w:lvlText w:val="%2."/><w:pPr><w:ind w:left="1440" )"
        R"(w:hanging="360"/></w:pPr></w:lvl>)";
    // This file does not go through check(), which would hold LibreOffice to the same labels. The
    // brackets of "[%1]" must survive although the number's format falls back to decimal.
    const Bytes file = docx_list(docx_level(0, "1", "hebrew1", "[%1]") + alternate,
                                 R"(<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)",
                                 docx_item("Bir", 1, 0) + docx_item("Ikki", 1, 0) + docx_item("Ichki", 1, 1) +
                                     docx_item("Yana", 1, 1));
    auto doc = read(file, DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    std::vector<std::string> ours = exported_labels(*doc);
    ours.resize(std::min<std::size_t>(ours.size(), 4));
    EXPECT_EQ(ours, (std::vector<std::string>{"[1]", "[2]", "1.", "2."}));
}

// Words follow the document's language, as ICU spells them.
TEST(ListLabels, WordsInTheLabelsLanguage) {
    // The language picks the words, and the expected word begins with a capital, though ICU's own
    // spelling of numbers is in lower case.
    EXPECT_EQ(metrics::format_number(3, NumberFormat::CardinalText, Symbol("ru-RU")), "\u0422\u0440\u0438");
    // With no language given the words are English.
    EXPECT_EQ(metrics::format_number(21, NumberFormat::OrdinalText), "Twenty-first");
    EXPECT_EQ(metrics::format_number(2, NumberFormat::Ordinal), "2nd");
    // The run of circled numbers that begins at U+2460 ends with 20, so 21 comes out as plain
    // digits.
    EXPECT_EQ(metrics::format_number(21, NumberFormat::DecimalEnclosedCircle), "21");
}
