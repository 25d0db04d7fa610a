// Hand-written packages, one feature each: the body walk, runs and their
// special characters, fields, links, revisions, pictures and properties.
#include <gtest/gtest.h>

#include "core/document/docx/reader.h"
#include "core/document/docx/writer.h"
#include "tests/core/document/docx/fixture.h"

using namespace docx_fixture;
namespace document = kavrin_core::document;
using kavrin_core::document::symbol::Symbol;

namespace {

const std::string kFfc(kObjectReplacement);

Document must_read(std::string body) {
    auto d = read_body(std::move(body));
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().debug());
    return d ? std::move(*d) : Document{};
}

std::string r(std::string_view text) { return fmt::format("<w:r><w:t xml:space=\"preserve\">{}</w:t></w:r>", text); }
std::string p(std::string_view inner) { return fmt::format("<w:p>{}</w:p>", inner); }

}  // namespace

TEST(DocxBody, BlockShapes) {
    struct Case {
        std::string_view name;
        std::string body;
        std::string want;
    };
    const std::string page_break = "<w:r><w:br w:type=\"page\"/></w:r>";
    const std::string rule = R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>)";
    for (const Case& c : std::initializer_list<Case>{
             {"empty paragraph", "<w:p/>", "P:"},
             {"final section gives no block", p(r("A")) + "<w:sectPr/>", "P:A"},
             {"rule", rule, "R"},
             {"thicker border is no rule",
              R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="4" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>)",
              "P:"},
             {"two border sides are no rule",
              R"(<w:p><w:pPr><w:pBdr><w:top w:val="single" w:sz="6" w:space="1" w:color="auto"/><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>)",
              "P:"},
             {"page break splits", p(r("A") + page_break + r("B")), "P:A|B|P:B"},
             {"lone page break", p(page_break), "B"},
             {"centred paragraph's closing break starts a page",
              "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + r("A") + page_break + "</w:p>", "P:A|B"},
             {"centred paragraph's inner break stays in it",
              "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + r("A") + page_break + r("B") + "</w:p>", "P:A" + kFfc + "B"},
             {"content control read as its paragraphs", "<w:sdt><w:sdtContent>" + p(r("A")) + p(r("B")) + "</w:sdtContent></w:sdt>",
              "P:A|P:B"},
             {"content control around other content kept whole",
              "<w:sdt><w:sdtContent><w:customXml>" + p(r("A")) + "</w:customXml>" + p(r("B")) + "</w:sdtContent></w:sdt>", "N"},
             {"marker before a table", "<w:bookmarkStart w:id=\"1\" w:name=\"x\"/><w:tbl/>", "N|T"},
             {"body-level insertion kept whole", "<w:ins w:id=\"1\">" + p(r("A")) + "</w:ins>", "N"},
         }) {
        SCOPED_TRACE(c.name);
        Document d = must_read(c.body);
        EXPECT_EQ(shape(d.blocks), c.want);
    }
}

TEST(DocxBody, SkeletonsKeepWhatTheFormatDoesNotHold) {
    Document d = must_read("<w:p><w:pPr><w:rPr/></w:pPr></w:p>");
    ASSERT_TRUE(para(d, 0).native);
    EXPECT_EQ(para(d, 0).native->markup, "<w:p><w:pPr><w:rPr/></w:pPr></w:p>");
    EXPECT_EQ(para(d, 0).native->format, DocFormat::Docx);

    // Markers before the first content go before the runs, after the last paragraph behind an empty run.
    d = must_read("<w:bookmarkStart w:id=\"0\" w:name=\"a\"/>" + p(r("A")) + "<w:bookmarkEnd w:id=\"0\"/>");
    ASSERT_EQ(shape(d.blocks), "P:A");
    EXPECT_EQ(para(d, 0).native->markup,
              "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:r/><w:bookmarkEnd w:id=\"0\"/></w:p>");

    // A section break inside the paragraph stays in its skeleton; the modelled parts leave it.
    d = must_read(R"(<w:p><w:pPr><w:jc w:val="both"/><w:spacing w:before="240" w:after="120" w:line="360" w:lineRule="auto"/><w:sectPr/></w:pPr></w:p>)");
    EXPECT_EQ(para(d, 0).native->markup, "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>");
    EXPECT_EQ(para(d, 0).format.align, Align::Justify);
    EXPECT_EQ(para(d, 0).format.space_before, 12.0f);
    EXPECT_EQ(para(d, 0).format.space_after, 6.0f);
    EXPECT_EQ(para(d, 0).format.line_spacing, 1.5f);

    // The visible text of a preserved block joins its paragraphs with a line feed.
    d = must_read("<w:sdt><w:sdtContent><w:customXml>" + p(r("A")) + p(r("B")) + "</w:customXml></w:sdtContent></w:sdt>");
    EXPECT_EQ(std::get<Native>(d.blocks[0]).text, "A\nB");
    EXPECT_TRUE(std::get<Native>(d.blocks[0]).markup.starts_with("<w:sdt>"));

    // Paragraphs read from a content control keep it, with its properties, in their skeletons.
    d = must_read(R"(<w:sdt><w:sdtPr><w:tag w:val="t"/></w:sdtPr><w:sdtContent>)" + p(r("A")) + "</w:sdtContent></w:sdt>");
    ASSERT_EQ(shape(d.blocks), "P:A");
    EXPECT_EQ(para(d, 0).native->markup, R"(<w:p><w:pPr><w:sdt><w:sdtPr><w:tag w:val="t"/></w:sdtPr></w:sdt></w:pPr></w:p>)");
}

TEST(DocxBody, ParagraphProperties) {
    struct Case {
        std::string_view name;
        std::string ppr;
        ParagraphFormat want;
        std::string left;  // what stays of the properties ("" = no skeleton)
    };
    auto fmt_with = [](auto change) {
        ParagraphFormat f;
        change(f);
        return f;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"exact line spacing stays", R"(<w:spacing w:line="300" w:lineRule="exact"/>)", {},
              R"(<w:pPr><w:spacing w:line="300" w:lineRule="exact"/></w:pPr>)"},
             {"unreadable before stays", R"(<w:spacing w:before="abc" w:after="120"/>)",
              fmt_with([](ParagraphFormat& f) { f.space_after = 6; }), R"(<w:pPr><w:spacing w:before="abc"/></w:pPr>)"},
             {"hanging indent", R"(<w:ind w:left="720" w:hanging="360"/>)",
              fmt_with([](ParagraphFormat& f) { f.indent_left = 36; f.first_line = -18; }), ""},
             {"zero indent kept", R"(<w:ind w:left="0" w:right="1440"/>)",
              fmt_with([](ParagraphFormat& f) { f.indent_right = 72; }), R"(<w:pPr><w:ind w:left="0"/></w:pPr>)"},
             {"jc left stays", R"(<w:jc w:val="left"/>)", {}, R"(<w:pPr><w:jc w:val="left"/></w:pPr>)"},
             {"jc both", R"(<w:jc w:val="both"/>)", fmt_with([](ParagraphFormat& f) { f.align = Align::Justify; }), ""},
             {"jc end stays", R"(<w:jc w:val="end"/>)", fmt_with([](ParagraphFormat& f) { f.align = Align::Right; }),
              R"(<w:pPr><w:jc w:val="end"/></w:pPr>)"},
             {"jc distribute stays", R"(<w:jc w:val="distribute"/>)",
              fmt_with([](ParagraphFormat& f) { f.align = Align::Justify; }), R"(<w:pPr><w:jc w:val="distribute"/></w:pPr>)"},
             {"outline level without style", R"(<w:outlineLvl w:val="0"/>)",
              fmt_with([](ParagraphFormat& f) { f.role = Role::heading(1); }), R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr>)"},
             {"outline level 9 is body text", R"(<w:outlineLvl w:val="9"/>)", {},
              R"(<w:pPr><w:outlineLvl w:val="9"/></w:pPr>)"},
             {"undefined Heading2 style", R"(<w:pStyle w:val="Heading2"/>)",
              fmt_with([](ParagraphFormat& f) { f.role = Role::heading(2); }), ""},
             {"schema order restored", R"(<w:jc w:val="left"/><w:keepNext/>)", {},
              R"(<w:pPr><w:keepNext/><w:jc w:val="left"/></w:pPr>)"},
         }) {
        SCOPED_TRACE(c.name);
        Document d = must_read("<w:p><w:pPr>" + c.ppr + "</w:pPr></w:p>");
        ASSERT_EQ(shape(d.blocks), "P:");
        ParagraphFormat direct = para(d, 0).format;
        direct.resolved = {};  // what the styles give is checked apart
        EXPECT_EQ(direct, c.want);
        if (c.left.empty()) {
            EXPECT_FALSE(para(d, 0).native) << para(d, 0).native->markup;
        } else {
            ASSERT_TRUE(para(d, 0).native);
            EXPECT_EQ(para(d, 0).native->markup, "<w:p>" + c.left + "</w:p>");
        }
    }
}

TEST(DocxRuns, SpecialCharacters) {
    struct Case {
        std::string_view name;
        std::string run;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"tab", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", "a\tb"},
             {"line break", "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", "a\u2028b"},
             {"carriage return element", "<w:r><w:t>a</w:t><w:cr/></w:r>", "a\u2028"},
             {"soft hyphen", "<w:r><w:t>a</w:t><w:softHyphen/><w:t>b</w:t></w:r>", "a\u00ADb"},
             {"non-breaking hyphen", "<w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t></w:r>", "a\u2011b"},
             {"line feed in text", "<w:r><w:t>a\nb</w:t></w:r>", "a b"},
             {"deleted text", "<w:del w:id=\"1\"><w:r><w:delText>gone</w:delText></w:r></w:del>", "gone"},
             {"column break kept", "<w:r><w:t>a</w:t><w:br w:type=\"column\"/></w:r>", "a" + kFfc},
             {"symbol kept", "<w:r><w:sym w:font=\"Wingdings\" w:char=\"F0E0\"/></w:r>", kFfc},
         }) {
        SCOPED_TRACE(c.name);
        Document d = must_read(p(c.run));
        ASSERT_FALSE(d.blocks.empty());
        EXPECT_EQ(para(d, 0).text(), c.want);
    }
    Document d = must_read(p("<w:r><w:t>a</w:t><w:br w:type=\"column\"/></w:r>"));
    ASSERT_EQ(para(d, 0).runs.size(), 2u);
    EXPECT_EQ(para(d, 0).runs[1].native->markup, "<w:r><w:br w:type=\"column\"/></w:r>");
}

TEST(DocxRuns, RunProperties) {
    struct Case {
        std::string_view name;
        std::string rpr;
        RunStyle want;
        std::string left;  // remaining run properties markup, "" for none
    };
    auto style = [](auto change) {
        RunStyle s;
        change(s);
        return s;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"bold size colour", R"(<w:b/><w:sz w:val="24"/><w:color w:val="FF0000"/>)",
              style([](RunStyle& s) { s.bold = true; s.size = 12; s.color = Rgb{255, 0, 0}; }), ""},
             {"off then on", R"(<w:b w:val="false"/><w:b/>)", style([](RunStyle& s) { s.bold = true; }),
              R"(<w:rPr><w:b w:val="false"/></w:rPr>)"},
             {"off and none", R"(<w:b w:val="off"/><w:i w:val="none"/>)",
              style([](RunStyle& s) { s.styled.bold = false; s.styled.italic = false; }),
              R"(<w:rPr><w:b w:val="off"/><w:i w:val="none"/></w:rPr>)"},
             {"odd size", R"(<w:sz w:val="21"/>)", style([](RunStyle& s) { s.size = 10.5f; }), ""},
             {"bad size", R"(<w:sz w:val="x"/>)", {}, R"(<w:rPr><w:sz w:val="x"/></w:rPr>)"},
             {"auto colour", R"(<w:color w:val="auto"/>)", {}, R"(<w:rPr><w:color w:val="auto"/></w:rPr>)"},
             {"lower-case colour kept", R"(<w:color w:val="ff0000"/>)", style([](RunStyle& s) { s.color = Rgb{255, 0, 0}; }),
              R"(<w:rPr><w:color w:val="ff0000"/></w:rPr>)"},
             {"double underline", R"(<w:u w:val="double"/>)", style([](RunStyle& s) { s.underline = true; }),
              R"(<w:rPr><w:u w:val="double"/></w:rPr>)"},
             {"theme font", R"(<w:rFonts w:asciiTheme="minorHAnsi" w:ascii="Arial"/>)", {},
              R"(<w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:ascii="Arial"/></w:rPr>)"},
             {"font with cs", R"(<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Times"/>)",
              style([](RunStyle& s) {
                  s.font = Symbol("Arial");
                  s.complex.font = Symbol("Times");
              }),
              R"(<w:rPr><w:rFonts w:cs="Times"/></w:rPr>)"},
             {"highlight none with shading", R"(<w:highlight w:val="none"/><w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/>)",
              {}, R"(<w:rPr><w:highlight w:val="none"/><w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/></w:rPr>)"},
             {"shading as highlight", R"(<w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/>)",
              style([](RunStyle& s) { s.highlight = Rgb{255, 255, 0}; }), ""},
             {"highlight name", R"(<w:highlight w:val="darkBlue"/>)",
              style([](RunStyle& s) { s.highlight = Rgb{0, 0, 0x80}; }), ""},
             {"superscript", R"(<w:vertAlign w:val="superscript"/>)",
              style([](RunStyle& s) { s.vertical = VerticalAlign::Superscript; }), ""},
             {"baseline stays", R"(<w:vertAlign w:val="baseline"/>)", {},
              R"(<w:rPr><w:vertAlign w:val="baseline"/></w:rPr>)"},
             {"strike and double strike", R"(<w:dstrike/>)", style([](RunStyle& s) { s.strike = true; }),
              R"(<w:rPr><w:dstrike/></w:rPr>)"},
         }) {
        SCOPED_TRACE(c.name);
        Document d = must_read(p("<w:r><w:rPr>" + c.rpr + "</w:rPr><w:t>x</w:t></w:r>"));
        ASSERT_EQ(para(d, 0).runs.size(), 1u);
        const document::Run& run = para(d, 0).runs[0];
        EXPECT_EQ(run.style, c.want);
        if (c.left.empty()) {
            EXPECT_FALSE(run.properties) << run.properties->markup;
        } else {
            ASSERT_TRUE(run.properties);
            EXPECT_EQ(run.properties->markup, "<w:r>" + c.left + "</w:r>");
        }
    }
}

TEST(DocxRuns, Fields) {
    const std::string complex_page =
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)";
    Document d = must_read(p(r("Page ") + complex_page));
    ASSERT_EQ(para(d, 0).runs.size(), 2u);
    EXPECT_EQ(para(d, 0).runs[0].text, "Page ");
    EXPECT_EQ(para(d, 0).runs[1].field, Field::Page);
    EXPECT_EQ(para(d, 0).runs[1].text, kFfc);
    EXPECT_FALSE(para(d, 0).runs[1].properties);

    // A format switch keeps the instruction in a simple field around the run.
    d = must_read(p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE \* roman </w:instrText></w:r>)"
                    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)"));
    ASSERT_EQ(para(d, 0).runs.size(), 1u);
    EXPECT_EQ(para(d, 0).runs[0].field, Field::Page);
    EXPECT_EQ(para(d, 0).runs[0].properties->markup, R"(<w:fldSimple w:instr=" PAGE \* roman "><w:r/></w:fldSimple>)");

    // A simple NUMPAGES field takes its result run's style; the tight instruction is kept.
    d = must_read(p(R"(<w:fldSimple w:instr="NUMPAGES"><w:r><w:rPr><w:b/></w:rPr><w:t>9</w:t></w:r></w:fldSimple>)"));
    ASSERT_EQ(para(d, 0).runs.size(), 1u);
    EXPECT_EQ(para(d, 0).runs[0].field, Field::NumPages);
    EXPECT_TRUE(para(d, 0).runs[0].style->bold);
    EXPECT_EQ(para(d, 0).runs[0].properties->markup, R"(<w:fldSimple w:instr="NUMPAGES"><w:r/></w:fldSimple>)");

    // A field interrupted by a bookmark is not collapsed: its parts are kept, its result is text.
    d = must_read(p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:bookmarkStart w:id="1" w:name="b"/>)"
                    R"(<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                    R"(<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"));
    EXPECT_EQ(para(d, 0).text(), kFfc + kFfc + kFfc + "3" + kFfc);
    for (const document::Run& run : para(d, 0).runs) EXPECT_FALSE(run.field);

    // Other fields stay as they are.
    d = must_read(p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> TOC \o </w:instrText></w:r>)"
                    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)"));
    EXPECT_EQ(para(d, 0).runs.size(), 3u);

    EXPECT_EQ(docx::field_kind(" numPages "), Field::NumPages);
    EXPECT_EQ(docx::field_kind("PAGEREF x"), std::nullopt);
    EXPECT_EQ(docx::field_kind("   "), std::nullopt);
}

// Runs of the same properties holding only text read as one, whatever splits them into runs
// in the file; whatever tells them apart (properties, a wrapper, a mark between them, a field's
// parts, other content in a run) keeps its place.
TEST(DocxRuns, LikeRunsReadAsOneAndWhatTellsThemApartStays) {
    const std::string bold = "<w:r><w:rPr><w:b/></w:rPr><w:t>B</w:t></w:r>";
    const std::string page_field =
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:t>2</w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
    struct Case {
        std::string_view name;
        std::string inner;
        std::string want;  // each run's text, "|" between runs; "*" marks a bold run
    };
    for (const Case& c : std::initializer_list<Case>{
             {"like runs", r("a") + r("b") + "<w:r><w:t>c</w:t></w:r>", "abc"},
             {"like bold runs", bold + bold + r("a"), "*BB|a"},
             {"other properties between", r("a") + bold + r("b") + r("c"), "a|*B|bc"},
             {"a run with a tab after its text", r("a") + "<w:r><w:t>b</w:t><w:tab/></w:r>" + r("c"), "ab\tc"},
             {"line ends in both", "<w:r><w:t>a\r\nb</w:t></w:r><w:r><w:t>c\rd</w:t></w:r>", "a bc d"},
             {"a link around some", r("a") + R"(<w:hyperlink w:anchor="x">)" + r("b") + r("c") + "</w:hyperlink>" + r("d"),
              "a|bc|d"},
             {"a field's result in two runs", r("p") + page_field, "p|\uFFFC"},
             {"a comment in a run", r("a") + "<w:r><!-- x --><w:t>b</w:t></w:r>", "ab"},
         }) {
        SCOPED_TRACE(c.name);
        Document d = must_read(p(c.inner));
        ASSERT_EQ(d.blocks.size(), 1u);
        std::string got;
        for (const document::Run& run : para(d, 0).runs) {
            if (!got.empty()) got += "|";
            got += (run.style->bold ? "*" : "") + run.text;
        }
        EXPECT_EQ(got, c.want);
    }
    // Markup kept whole is written back as it was read: a space at a text's edge keeps its xml:space.
    Document kept = must_read("<w:ins w:id=\"1\"><w:p><w:r><w:t>a</w:t></w:r><w:r><w:t xml:space=\"preserve\"> b</w:t></w:r>"
                              "<w:r><w:t>c </w:t></w:r><w:r><w:t>d</w:t></w:r></w:p></w:ins>");
    ASSERT_EQ(kept.blocks.size(), 1u);
    const auto* native = std::get_if<document::Native>(&kept.blocks[0]);
    ASSERT_NE(native, nullptr);
    EXPECT_NE(native->markup.find(R"(<w:t xml:space="preserve"> b</w:t>)"), std::string::npos) << native->markup;
    EXPECT_EQ(native->text, "a bc d");
    // The mark between two like runs stays between their letters when the document is written back.
    Document marked = must_read(p(r("a") + R"(<w:bookmarkStart w:id="1" w:name="m"/>)" + r("b") + "<w:bookmarkEnd w:id=\"1\"/>"));
    ASSERT_EQ(para(marked, 0).text(), "ab");
    const auto saved = docx::write(marked);
    ASSERT_TRUE(saved) << saved.error().debug();
    auto package = package::Package::open(*saved);
    ASSERT_TRUE(package);
    auto main = package->read("word/document.xml");
    ASSERT_TRUE(main && *main);
    const std::string xml(main->value().begin(), main->value().end());
    const auto a = xml.find(">a<"), mark = xml.find("bookmarkStart"), b = xml.find(">b<");
    ASSERT_NE(mark, std::string::npos) << xml;
    EXPECT_TRUE(a < mark && mark < b) << xml;
}

// A body paragraph's runs of only properties and text are read without a tree of them; they
// read as the same runs read in a table cell, where the tree is kept.
TEST(DocxRuns, PlainRunsOfABodyParagraphReadAsInACell) {
    const std::string bold = "<w:r><w:rPr><w:b/></w:rPr><w:t>B</w:t></w:r>";
    for (const std::string& inner : std::initializer_list<std::string>{
             r("a") + bold + r("b") + bold + bold + r("c"),
             R"(<w:r><w:rPr><w:lang w:val="uz-Latn-UZ"/><w:i/></w:rPr><w:t>til</w:t></w:r>)"
             R"(<w:r><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/><w:sz w:val="28"/></w:rPr><w:t>mavzu</w:t></w:r>)",
             R"(<w:r><w:rPr><w:rStyle w:val="Strong"/><w:color w:val="FF0000"/></w:rPr><w:t>uslub</w:t></w:r>)",
             "<w:r><w:rPr/><w:t>a\r\nb</w:t></w:r><w:r><w:t></w:t></w:r><w:r><w:t/></w:r>" + r(" c "),
             r("a") + R"(<w:bookmarkStart w:id="1" w:name="m"/>)" + bold + "<w:bookmarkEnd w:id=\"1\"/>" + r("b"),
             r("x") + R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>)"
                      R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + bold +
                      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)" + bold,
         }) {
        SCOPED_TRACE(inner);
        Document body = must_read(p(inner));
        Document cell = must_read("<w:tbl><w:tr><w:tc>" + p(inner) + "</w:tc></w:tr></w:tbl>");
        ASSERT_EQ(body.blocks.size(), 1u);
        ASSERT_EQ(cell.blocks.size(), 1u);
        const auto* table = std::get_if<document::Table>(&cell.blocks[0]);
        ASSERT_TRUE(table && table->rows.size() == 1 && table->rows[0].cells.size() == 1);
        const auto& in_cell = table->rows[0].cells[0].paragraphs;
        ASSERT_EQ(in_cell.size(), 1u);
        EXPECT_EQ(para(body, 0).runs, in_cell[0].runs);
        EXPECT_EQ(para(body, 0).native, in_cell[0].native);
    }
}

TEST(DocxRuns, LinksAndRevisions) {
    Spec spec;
    spec.rels = {{"rId5", "hyperlink", "https://example.org/a", true}, {"rId6", "hyperlink", "local.docx", false}};
    spec.body = p(R"(<w:hyperlink r:id="rId5"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>out</w:t></w:r></w:hyperlink>)"
                  R"(<w:hyperlink r:id="rId5"><w:r><w:t>plain</w:t></w:r></w:hyperlink>)"
                  R"(<w:hyperlink w:anchor="top"><w:r><w:t>in</w:t></w:r></w:hyperlink>)"
                  R"(<w:hyperlink r:id="rId6"><w:r><w:t>x</w:t></w:r></w:hyperlink>)");
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    const auto& runs = para(*d, 0).runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].style->link, Symbol("https://example.org/a"));
    EXPECT_FALSE(runs[0].properties);  // link style and wrapper are regenerated from the link
    EXPECT_EQ(runs[1].style->link, Symbol("https://example.org/a"));
    EXPECT_EQ(runs[1].properties->markup, "<w:hyperlink><w:r/></w:hyperlink>");
    EXPECT_FALSE(runs[2].style->link);
    EXPECT_EQ(runs[2].properties->markup, R"(<w:hyperlink w:anchor="top"><w:r/></w:hyperlink>)");
    EXPECT_FALSE(runs[3].style->link);  // not external
    EXPECT_EQ(runs[3].properties->markup, R"(<w:hyperlink r:id="rId6"><w:r/></w:hyperlink>)");

    Document rev = must_read(p(R"(<w:ins w:id="1" w:author="Ann">)" + r("new") +
                               R"(<w:del w:id="2" w:author="">)" + "<w:r><w:delText>old</w:delText></w:r></w:del></w:ins>"));
    const auto& rr = para(rev, 0).runs;
    ASSERT_EQ(rr.size(), 2u);
    ASSERT_TRUE(rr[0].change && rr[1].change);
    EXPECT_EQ(rr[0].change->kind, RevisionKind::Insertion);
    EXPECT_EQ(rr[0].change->author, Symbol("Ann"));
    EXPECT_EQ(rr[1].change->kind, RevisionKind::Deletion);
    EXPECT_FALSE(rr[1].change->author);
}

TEST(DocxRuns, Pictures) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0", 29);
    auto drawing = [](std::string_view embed) {
        return fmt::format(
            R"(<w:r><w:rPr><w:i/></w:rPr><w:t>a</w:t><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/>)"
            R"(<wp:docPr id="1" name="p"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="{}"/>)"
            R"(</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing><w:t>b</w:t></w:r>)",
            embed);
    };
    Spec spec;
    spec.rels = {{"rId9", "image", "media/image1.PNG"}};
    spec.parts["word/media/image1.PNG"] = png;
    spec.body = p(drawing("rId9")) + p(drawing("rIdMissing"));
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_EQ(d->images[0].width, 72.0f);
    EXPECT_EQ(d->images[0].height, 36.0f);
    EXPECT_EQ(d->images[0].format, "png");
    EXPECT_EQ(d->images[0].data, bytes_of(png));
    EXPECT_TRUE(d->images[0].native->markup.starts_with("<w:drawing>"));
    const auto& runs = para(*d, 0).runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].image, 0u);
    for (const document::Run& run : runs) EXPECT_TRUE(run.style->italic);
    // An unresolved picture is kept as markup with no image.
    const auto& kept = para(*d, 1).runs;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FALSE(kept[1].image);
    ASSERT_TRUE(kept[1].native);
    EXPECT_TRUE(kept[1].native->markup.starts_with("<w:r><w:drawing>"));
}

TEST(DocxStyles, RolesFromTheStyleSheet) {
    const std::string styles = part_xml("styles", R"(
        <w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
        <w:style w:type="paragraph" w:styleId="Titre1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/></w:style>
        <w:style w:type="paragraph" w:styleId="Mine"><w:name w:val="My Heading"/><w:basedOn w:val="Titre1"/></w:style>
        <w:style w:type="paragraph" w:styleId="Deep"><w:name w:val="Deep"/><w:pPr><w:outlineLvl w:val="5"/></w:pPr></w:style>
        <w:style w:type="paragraph" w:styleId="Loop"><w:name w:val="Loop"/><w:basedOn w:val="Loop"/></w:style>
        <w:style w:type="paragraph" w:styleId="Cited"><w:name w:val="Intense Quote"/></w:style>)");
    Spec spec;
    spec.rels = {{"rId1", "styles", "styles.xml"}};
    spec.parts["word/styles.xml"] = styles;
    auto ps = [](std::string_view id) { return fmt::format(R"(<w:p><w:pPr><w:pStyle w:val="{}"/></w:pPr></w:p>)", id); };
    spec.body = ps("Titre1") + ps("Mine") + ps("Deep") + ps("Loop") + ps("Cited") + ps("Normal");
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(para(*d, 0).format.role, Role::heading(1));
    EXPECT_FALSE(para(*d, 0).native);  // the canonical style is regenerated
    EXPECT_EQ(para(*d, 1).format.role, Role::heading(1));
    ASSERT_TRUE(para(*d, 1).native);  // a custom style stays referenced
    EXPECT_EQ(para(*d, 2).format.role, Role::heading(3));
    EXPECT_EQ(para(*d, 3).format.role, Role::Normal{});
    EXPECT_EQ(para(*d, 4).format.role, Role::Quote{});
    EXPECT_EQ(para(*d, 5).format.role, Role::Normal{});
    EXPECT_EQ(para(*d, 5).native->markup, R"(<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr></w:p>)");
}

TEST(DocxLists, KindsLevelsAndFlow) {
    const std::string numbering = part_xml("numbering", R"(
        <w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
        <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>
          <w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl><w:lvl w:ilvl="2"><w:numFmt w:val="upperRoman"/></w:lvl></w:abstractNum>
        <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
        <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
        <w:num w:numId="3"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)");
    Spec spec;
    spec.rels = {{"rId1", "numbering", "numbering.xml"}};
    spec.parts["word/numbering.xml"] = numbering;
    auto li = [](std::string_view id, std::string_view level) {
        return fmt::format(R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)",
                           level, id);
    };
    spec.body = li("1", "0") + li("1", "0") + li("2", "0") + li("2", "1") + li("2", "2") + "<w:p/>" + li("3", "0") +
                li("9", "0") + li("2", "12");
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    auto list_of = [&](std::size_t i) { return membership(para(*d, i).format.list); };
    EXPECT_EQ(list_of(0), (ListItem{ListKind::Bullet, 0}));
    // Levels that give no w:start count from 0, as LibreOffice shows them; a list
    // of another abstract after the bullets counts anew.
    EXPECT_EQ(list_of(2), (ListItem{ListKind::Numbered, 0, 0u, true}));
    EXPECT_EQ(list_of(3), (ListItem{ListKind::Bullet, 1}));
    EXPECT_EQ(list_of(4), (ListItem{ListKind::Numbered, 2, 0u}));
    EXPECT_EQ(list_of(6), (ListItem{ListKind::Numbered, 0}));
    EXPECT_FALSE(list_of(7));  // numId 9 is not defined: no list, numPr kept
    EXPECT_EQ(list_of(8), (ListItem{ListKind::Bullet, 12}));  // level 8 of the numbering, kept as 12
    // The flow predicts the bullet list, the numbered list and its sub-levels, and the restart.
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 6u}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(para(*d, i).native);
    }
    ASSERT_TRUE(para(*d, 7).native);
    EXPECT_NE(para(*d, 7).native->markup.find("numPr"), std::string::npos);
}

// LibreOffice ties its heading styles to an outline numbering whose levels
// have numFmt "none": such headings are no list and show no bullet.
TEST(DocxLists, UnmarkedLevelIsNoList) {
    Spec spec;
    spec.rels = {{"rId1", "styles", "styles.xml"}, {"rId2", "numbering", "numbering.xml"}};
    spec.parts["word/styles.xml"] = part_xml("styles", R"(
        <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>
          <w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)");
    spec.parts["word/numbering.xml"] = part_xml("numbering", R"(
        <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>
          <w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
        <w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
        <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>
        <w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>
        <w:num w:numId="3"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/></w:lvl></w:lvlOverride></w:num>)");
    auto p = [](std::string_view ppr) { return fmt::format(R"(<w:p><w:pPr>{}</w:pPr><w:r><w:t>x</w:t></w:r></w:p>)", ppr); };
    auto num = [](std::string_view id, std::string_view level) {
        return fmt::format(R"(<w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr>)", level, id);
    };
    spec.body = p(R"(<w:pStyle w:val="Heading1"/>)") + p(num("2", "0")) + p(num("3", "0")) + p(num("1", "1")) +
                p(num("1", "0"));
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(para(*d, 0).format.role, Role::heading(1));
    EXPECT_FALSE(para(*d, 0).format.list);  // through its style
    EXPECT_EQ(para(*d, 1).format.list, (ListItem{ListKind::Bullet, 0}));
    EXPECT_FALSE(para(*d, 2).format.list);  // an override without a marker
    EXPECT_EQ(para(*d, 3).format.list, (ListItem{ListKind::Bullet, 1}));
    EXPECT_FALSE(para(*d, 4).format.list);  // directly; its numPr stays in the markup
    ASSERT_TRUE(para(*d, 4).native);
    EXPECT_NE(para(*d, 4).native->markup.find("numPr"), std::string::npos);
}

TEST(DocxErrors, ClearConversionErrors) {
    struct Case {
        std::string_view name;
        Bytes input;
        std::string_view want;
    };
    Bytes no_body_bytes;
    {
        package::Package p;
        p.put("[Content_Types].xml", bytes_of("<Types/>"));
        p.put("word/document.xml", bytes_of(part_xml("document", "<w:p/>")));
        no_body_bytes = *package::Package::finish(std::move(p));
    }
    Bytes no_main;
    {
        package::Package p;
        p.put("[Content_Types].xml", bytes_of("<Types/>"));
        no_main = *package::Package::finish(std::move(p));
    }
    Bytes no_types;
    {
        package::Package p;
        p.put("word/document.xml", bytes_of(part_xml("document", "<w:body/>")));
        no_types = *package::Package::finish(std::move(p));
    }
    Spec bad_comments;
    bad_comments.rels = {{"rId1", "comments", "comments.xml"}};
    bad_comments.parts["word/comments.xml"] = "<w:comments><oops></w:comments>";
    for (const Case& c : std::initializer_list<Case>{
             {"not a zip", bytes_of("hello"), "broken package: "},
             {"no body", no_body_bytes, "not a word document: missing w:body"},
             {"no main part", no_main, "not a word document: missing word/document.xml"},
             {"no content types", no_types, "not a word document: missing [Content_Types].xml"},
             {"malformed body", package_of(Spec{"<w:p>", {}, {}, true}), "malformed xml: "},
             {"malformed comments", package_of(bad_comments), "malformed xml: "},
         }) {
        SCOPED_TRACE(c.name);
        auto d = docx::read(c.input);
        ASSERT_FALSE(d);
        EXPECT_TRUE(d.error().is<kavrin_core::error::Conversion>()) << d.error().debug();
        EXPECT_NE(d.error().display().find(c.want), std::string::npos) << d.error().display();
    }
    // Without package relationships, or with an external main-part relationship,
    // the usual main part is read.
    Bytes bytes = package_of(Spec{p(r("A")), {}, {}, false});
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(shape(d->blocks), "P:A");
    EXPECT_EQ(d->format, DocFormat::Docx);
    EXPECT_EQ(d->source, bytes);

    Spec external{p(r("B")), {}, {}, false};
    external.parts["_rels/.rels"] = rels_xml({{"rId1", "officeDocument", "https://example.org/evil.xml", true}});
    d = read(external);
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(shape(d->blocks), "P:B");
}

// The words of a run-level content control are drawn in its own run's formatting,
// not the paragraph's; a control without formatting stays plain.
TEST(DocxBody, ContentControlRunKeepsItsFormatting) {
    const std::string formatted =
        R"(<w:p><w:r><w:t>Ism: </w:t></w:r><w:sdt><w:sdtPr><w:alias w:val="Ism"/></w:sdtPr><w:sdtContent><w:r><w:rPr>)"
        R"(<w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/><w:sz w:val="28"/></w:rPr><w:t>Ali</w:t></w:r></w:sdtContent></w:sdt></w:p>)";
    auto d = docx_fixture::read_body(formatted);
    ASSERT_TRUE(d);
    const Paragraph& p = std::get<Paragraph>(d->blocks.at(0));
    ASSERT_EQ(p.runs.size(), 2u);
    const kavrin_core::document::Run& control = p.runs[1];
    ASSERT_TRUE(control.native);
    EXPECT_EQ(control.shown_text(), "Ali");
    EXPECT_TRUE(control.style->bold);
    EXPECT_EQ(control.style->size, 14.0f);
    ASSERT_TRUE(control.style->font);
    EXPECT_EQ(control.style->font->view(), "Arial");
    EXPECT_FALSE(p.runs[0].style->bold);

    auto plain = docx_fixture::read_body(
        R"(<w:p><w:sdt><w:sdtPr/><w:sdtContent><w:r><w:t>Ali</w:t></w:r></w:sdtContent></w:sdt></w:p>)");
    ASSERT_TRUE(plain);
    const kavrin_core::document::Run& bare = std::get<Paragraph>(plain->blocks.at(0)).runs.at(0);
    EXPECT_FALSE(bare.style->bold);
    EXPECT_FALSE(bare.style->size);
}
