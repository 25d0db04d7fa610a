// The loss check before a save: every kind of content a format's writer drops
// or flattens makes it answer, naming the kind; a save that keeps all asks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"

using namespace kavrin_core::document;

namespace {

// Text is a target too, though no case lists it as keeping anything: a plain-text save is expected
// to name a loss for each of them.
constexpr DocFormat kTargets[] = {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf,
                                  DocFormat::Html, DocFormat::Markdown, DocFormat::Text};

// A whole paragraph, with words ahead of the anchored box. The box holds a paragraph of its own,
// so its content is built first and then set into the drawing.
std::string text_box(std::string_view words) {
    const std::string content = fmt::format(R"(<w:txbxContent><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:txbxContent>)", words);
    return fmt::format(
        R"(<w:p><w:r><w:t>before </w:t></w:r><w:r><w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><a:graphic><a:graphicData>)"
        R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:txbx>{0}</wps:txbx></wps:wsp>)"
        R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>)",
        content);
}

// A file holding one kind of content, the formats whose writers keep it, and
// the kind a plain-text save names instead (a merge goes with its table).
struct Case {
    // Shown in failure messages, to tell which case of the table broke.
    const char* name;
    DocFormat source;
    // Only the body for DOCX and ODT, which a fixture wraps into a package; the complete file for
    // the other formats.
    std::string file;
    // Expected in the answer for each target not in keeping, and expected to be absent for those
    // that are.
    Loss kind;
    // May leave out the source format itself: the nested RTF table has an empty list, so even a
    // save back to RTF must warn.
    std::vector<DocFormat> keeping;
    // Read only when the target is Text; left empty, kind is expected there as well.
    std::optional<Loss> as_text = std::nullopt;
};

// The check is an EXPECT because ASSERT returns without a value and cannot stand in a function
// that returns one. A file that fails to read is reported by name and gives an empty Document, so
// the remaining cases still run.
Document open(const Case& c) {
    kavrin_core::Result<Document> doc = c.source == DocFormat::Docx ? docx_fixture::read_body(c.file)
                                        : c.source == DocFormat::Odt ? odt_fixture::read_body(c.file)
                                                                     : read(kavrin_test::bytes_of(c.file), c.source);
    EXPECT_TRUE(doc.has_value()) << c.name;
    return doc ? std::move(*doc) : Document{};
}

// Each key is followed by a space, and no losses at all give an empty string, which the plain
// words test compares against.
std::string names(const std::vector<Loss>& losses) {
    std::string out;
    for (Loss l : losses) out += std::string(loss_key(l)) + " ";
    return out;
}

constexpr DocFormat kDocx = DocFormat::Docx, kOdt = DocFormat::Odt, kRtf = DocFormat::Rtf, kHtml = DocFormat::Html,
                    kMd = DocFormat::Markdown;

TEST(LossWarning, EachKindInEachFormat) {
    // One picture in the two forms the cases need: base64 for the data URI in HTML, hex digits for
    // \pict in RTF.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    std::string png_hex;
    // Two digits for each byte, so 10 goes in as "0a"; without the padding the digits after it
    // would pair up wrongly. The picture is not checked here: if the base64 failed to decode, the
    // hex would be empty.
    for (unsigned char c : kavrin_core::base64_decode(png).value_or(std::vector<std::uint8_t>{})) png_hex += fmt::format("{:02x}", c);
    // The same content is often kept by different writers depending on where it came from. A merge
    // over rows read from HTML is expected to survive in DOCX, ODT and RTF, while one read from
    // DOCX is expected to survive only in DOCX. So keeping belongs to the case, not to the kind of
    // loss.
    const std::vector<Case> cases = {
        {"docx text box", kDocx, text_box("boxed"), Loss::TextBoxes, {kDocx}},
        {"docx shape", kDocx,
         R"(<w:p><w:r><w:t>a</w:t></w:r><w:r><w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><a:graphic><a:graphicData>)"
         R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:spPr/></wps:wsp>)"
         R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>)",
         Loss::Shapes, {kDocx}},
        {"docx block control", kDocx,
         R"(<w:sdt><w:sdtPr><w:alias w:val="Name"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:sdtContent></w:sdt>)",
         Loss::ContentControls, {kDocx}},
        {"docx run control", kDocx,
         R"(<w:p><w:sdt><w:sdtPr><w:alias w:val="Name"/></w:sdtPr><w:sdtContent><w:r><w:t>x</w:t></w:r></w:sdtContent></w:sdt></w:p>)",
         Loss::ContentControls, {kDocx}},
        {"docx bookmark", kDocx,
         R"(<w:p><w:bookmarkStart w:id="0" w:name="here"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>)",
         Loss::Bookmarks, {kDocx}},
        {"docx sections", kDocx,
         R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>)"
         R"(<w:p><w:r><w:t>two</w:t></w:r></w:p><w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/></w:sectPr>)",
         Loss::Sections, {kDocx}},
        {"docx vertical merge", kDocx,
         R"(<w:tbl><w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>)"
         R"(<w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr>)"
         R"(<w:p/></w:tc><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)",
         Loss::MergedCells, {kDocx}, Loss::Tables},
        {"docx page field", kDocx,
         R"(<w:p><w:r><w:t>p. </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)",
         Loss::Fields, {kDocx, kOdt, kRtf}},
        {"odt section", kOdt, R"(<text:section text:name="S1"><text:p>inside</text:p></text:section><text:p>after</text:p>)",
         Loss::Sections, {kOdt}},
        {"odt bookmark", kOdt, R"(<text:p><text:bookmark text:name="b"/>x</text:p>)", Loss::Bookmarks, {kOdt}},
        {"rtf nested table", kRtf,
         R"({\rtf1 \trowd\cellx2000 \pard\intbl a\par \itap2 \trowd\cellx1000 b\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}\cell\row \pard after\par})",
         Loss::NestedTables, {}, Loss::Tables},
        {"rtf text box", kRtf,
         R"({\rtf1 a {\shp{\*\shpinst{\sp{\sn shapeType}{\sv 202}}{\shptxt \pard boxed\par}}} b\par})",
         Loss::TextBoxes, {kRtf}},
        {"rtf floating picture", kRtf,
         "{\\rtf1 a {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png_hex + "}}}}} b\\par}",
         Loss::Shapes, {kRtf}, Loss::Pictures},
        {"rtf vertical merge", kRtf,
         R"({\rtf1 \trowd\clvmgf\cellx2000\cellx4000\pard\intbl a\cell\pard\intbl b\cell\row)"
         R"(\trowd\clvmrg\cellx2000\cellx4000\pard\intbl\cell\pard\intbl c\cell\row})",
         Loss::MergedCells, {kRtf}, Loss::Tables},
        {"rtf bookmark", kRtf, R"({\rtf1 {\*\bkmkstart here}x{\*\bkmkend here}\par})", Loss::Bookmarks, {kRtf}},
        {"rtf footnote", kRtf, R"({\rtf1 text{\super\chftn}{\footnote\pard\plain{\super\chftn} note}\par})", Loss::Notes,
         {kDocx, kOdt, kRtf, kHtml, kMd}},
        {"html row span", kHtml, R"(<table><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr></table>)",
         Loss::MergedCells, {kDocx, kOdt, kRtf, kHtml}, Loss::Tables},
        {"html nested table", kHtml, "<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table>",
         Loss::NestedTables, {kHtml}, Loss::Tables},
        {"html anchor", kHtml, R"(<p id="here">x</p>)", Loss::Bookmarks, {kHtml}},
        {"html footnote", kHtml,
         R"(<p>a<sup><a href="#fn1" id="r1">1</a></sup></p><div class="footnotes"><ol><li id="fn1">note</li></ol></div>)",
         Loss::Notes, {kDocx, kOdt, kRtf, kHtml, kMd}},
        {"html picture", kHtml, "<p><img src=\"data:image/png;base64," + png + "\"></p>", Loss::Pictures,
         {kDocx, kOdt, kRtf, kHtml}},
        {"md raw html", kMd, "a\n\n<div class=\"x\">raw</div>\n\n<!-- note -->\n", Loss::RawMarkup, {kMd}},
        {"md footnote", kMd, "a[^1]\n\n[^1]: note\n", Loss::Notes, {kDocx, kOdt, kRtf, kHtml, kMd}},
    };
    // Each file is read once and asked about all six targets. The page field, for one, must not be
    // named for DOCX, ODT and RTF, and must be named for HTML, Markdown and Text.
    for (const Case& c : cases) {
        const Document doc = open(c);
        for (DocFormat f : kTargets) {
            const std::vector<Loss> losses = doc.losses_as(f);
            const bool kept = std::ranges::find(c.keeping, f) != c.keeping.end();
            // A vertical merge saved as Text is expected to answer Tables, since the whole table
            // goes and not just its merge; the same merge saved as Markdown still answers
            // MergedCells.
            const Loss expected = f == DocFormat::Text && c.as_text ? *c.as_text : c.kind;
            const bool named = std::ranges::find(losses, expected) != losses.end();
            // Comparing for equality catches both mistakes, a loss that is not named and a warning
            // about content that is kept. Other kinds in the answer do not matter to this check;
            // they are printed to help explain a failure.
            EXPECT_EQ(named, !kept) << c.name << " as " << extension(f) << ": " << names(losses);
            // The yes-or-no question has to agree with the list for each pair, so a caller may ask
            // either one.
            EXPECT_EQ(doc.is_lossy_as(f), !losses.empty()) << c.name << " as " << extension(f);
            // Saved in its own format the file keeps all of it: nothing is asked.
            if (f == c.source && kept) EXPECT_TRUE(losses.empty()) << c.name << ": " << names(losses);
        }
    }
}

// The plain page of words asks nothing anywhere.
TEST(LossWarning, PlainWordsAskNothing) {
    // Only the name, source and file are used here. Styles and the empty keeping list just fill
    // the fields and expect nothing. Comparing the names with an empty string, instead of testing
    // for an empty list, makes a failure print the kinds that were wrongly named.
    for (const Case& c : std::vector<Case>{{"docx", kDocx, "<w:p><w:r><w:t>a</w:t></w:r></w:p>", Loss::Styles, {}},
                                           {"odt", kOdt, "<text:p>a</text:p>", Loss::Styles, {}},
                                           {"rtf", kRtf, R"({\rtf1 a\par})", Loss::Styles, {}},
                                           {"html", kHtml, "<p>a</p>", Loss::Styles, {}},
                                           {"md", kMd, "a\n", Loss::Styles, {}}})
        for (DocFormat f : kTargets)
            EXPECT_EQ(names(open(c).losses_as(f)), "") << c.name << " as " << extension(f);
}

}  // namespace
