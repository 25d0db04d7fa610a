#include "core/document/rtf/rtf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <initializer_list>

#include <fmt/format.h>

#include "core/base64.h"
#include "tests/core/document/html/helpers.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"
#include "tests/support/bytes.h"

using namespace doc_view;
namespace rtf = kavrin_core::document::rtf;
using Lines = std::vector<std::string>;

namespace {

constexpr auto bytes = kavrin_test::byte_view;

Document read(std::string_view text) {
    auto d = rtf::read(bytes(text));
    EXPECT_TRUE(d) << (d ? "" : d.error().display());
    return d ? std::move(*d) : Document{};
}

std::string hex(std::string_view data) {
    std::string out;
    for (unsigned char c : data) out += fmt::format("{:02x}", c);
    return out;
}

}  // namespace

TEST(RtfReader, ChecksTheHeaderAndReadsText) {
    struct Case {
        std::string_view name, input;
        Lines want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"bom and blanks", "\xEF\xBB\xBF \r\n{\\rtf1 Hello}", {"Hello"}},
             {"text after the end", "{\\rtf1 a}b", {"a"}},
             {"stray close", "{\\rtf1 a}}c", {"a"}},
             {"paragraphs", "{\\rtf1 one\\par two\\par\\par three}", {"one", "two", "", "three"}},
             {"escaped line end", "{\\rtf1 a\\\nb}", {"a", "b"}},
             {"symbols", "{\\rtf1 \\{\\}\\\\\\~\\_\\-x}", {"{}\\\xC2\xA0\xE2\x80\x91\xC2\xADx"}},
             {"control byte dropped", "{\\rtf1 a\\'4 b}", {"a b"}},
             {"characters", "{\\rtf1 \\emdash\\tab\\line\\bullet\\lquote\\rdblquote}",
              {"\xE2\x80\x94\t" + kBreak + "\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x9D"}},
             {"codepage", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", {"\xD0\xB9"}},
             {"font charset", "{\\rtf1{\\fonttbl{\\f0\\fcharset238 X;}{\\f1\\fcharset128 Y;}}\\f0\\'e9\\f1\\'82\\'a0}",
              {"\xC3\xA9\xE3\x81\x82"}},
             {"deff has no own entry", "{\\rtf1\\deff1{\\fonttbl{\\f1\\fcharset204 C;}{\\f2 D;}}\\f2\\'e9}", {"\xC3\xA9"}},
             {"unicode", "{\\rtf1 \\u1082?\\uc2\\u1082\\'aa\\'bbx\\u-3913?}", {"\xD0\xBA\xD0\xBAx\xEF\x82\xB7"}},
             {"surrogates", "{\\rtf1 \\u55357?\\u56832?|\\u55357?}", {"\xF0\x9F\x98\x80|"}},
             {"halves apart", "{\\rtf1 \\u55357?a\\u56832?|\\u55357?{\\u56832?}}", {"a|"}},
             {"hex fallback between halves", "{\\rtf1 \\u55357\\'3f\\u56832\\'3f}", {"\xF0\x9F\x98\x80"}},
             {"unknown starred group", "{\\rtf1 a{\\*\\foo b}c}", {"ac"}},
             {"open footnote dropped", "{\\rtf1 main{\\footnote note", {"main"}},
             {"skipped destinations", "{\\rtf1{\\info{\\title T}}{\\*\\generator g}x}", {"x"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(read(c.input)), c.want);
    }
    for (std::string_view bad : {"{\\RTF1 x}", "{\\rt", "", "rtf"}) {
        auto d = rtf::read(bytes(bad));
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().display(), "conversion error: not an RTF document");
    }
}

TEST(RtfReader, AppliesCharacterFormatting) {
    Document d = read("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Noto Serif;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                      "{\\*\\revtbl{Unknown;}{Reviewer;}}"
                      "{\\b bold}plain\\b\\b0 p{\\ulw u}{\\ulc5 n}{\\fs23\\f1\\cf1\\highlight2 big}{\\cf7\\f3\\cb0 none}"
                      "{\\super 2}{\\revised\\revauth1 ins}{\\deleted\\revauth5 del}"
                      "{\\revised\\revauth0 a}{\\revised\\revauth2 b}}");
    const Paragraph& p = para(d, 0);
    ASSERT_EQ(p.runs.size(), 11u);
    EXPECT_TRUE(p.runs[0].style->bold);
    EXPECT_EQ(p.runs[1].text, "plainp");
    EXPECT_TRUE(p.runs[2].style->underline);
    EXPECT_EQ(p.runs[3].text, "n");
    EXPECT_FALSE(p.runs[3].style->underline);
    const RunStyle& big = p.runs[4].style;
    EXPECT_EQ(big.size, 11.5f);
    EXPECT_EQ(big.font, Symbol("Noto Serif"));
    EXPECT_EQ(big.color, (Rgb{255, 0, 0}));
    EXPECT_EQ(big.highlight, (Rgb{0, 0, 255}));
    EXPECT_EQ(p.runs[5].style, RunStyle{});
    EXPECT_EQ(p.runs[6].style->vertical, VerticalAlign::Superscript);
    EXPECT_EQ(p.runs[7].change, (Revision{Symbol("Reviewer"), RevisionKind::Insertion}));
    EXPECT_EQ(p.runs[8].change, (Revision{std::nullopt, RevisionKind::Deletion}));
    // The table reads as [none, Reviewer, empty].
    EXPECT_EQ(p.runs[9].change, (Revision{std::nullopt, RevisionKind::Insertion}));
    EXPECT_EQ(p.runs[10].change, (Revision{Symbol(""), RevisionKind::Insertion}));
}

// An underline of any kind ends at its zero form or \ulnone.
TEST(RtfReader, UnderlineEndsWhereTheFileEndsIt) {
    for (const char* body : {"{\\ul a\\ul0 b}", "{\\uldb a\\ulnone b}", "{\\ulw a\\ul0 b}", "{\\uld a\\uld0 b}"}) {
        SCOPED_TRACE(body);
        Document d = read(std::string("{\\rtf1") + body + "}");
        const Paragraph& p = para(d, 0);
        ASSERT_EQ(p.runs.size(), 2u);
        EXPECT_EQ(p.runs[0].text, "a");
        EXPECT_TRUE(p.runs[0].style->underline);
        EXPECT_EQ(p.runs[1].text, "b");
        EXPECT_FALSE(p.runs[1].style->underline);
    }
}

TEST(RtfReader, ReadsParagraphFormatListsAndRoles) {
    Document d = read(
        "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 2;}{\\s2 Heading 7;}{\\s3\\outlinelevel1 heading x;}{\\s4 Title;}"
        "{\\s5 Block Text;}{\\s6 Source Code;}}"
        "\\pard\\s1\\b\\fs36 H2\\b0\\fs24\\par\\pard\\s2 H3\\par\\pard\\s3 HX\\par\\pard\\s4 T\\par\\pard\\s5{\\i Q}\\par"
        "\\pard\\s6{\\fonttbl{\\f9 Courier New;}}\\f9 C\\par\\plain"
        "\\pard\\qc\\sb120\\sa240\\li360\\ri20\\fi-180\\sl360\\slmult1 spaced\\par"
        "\\pard\\sl360 exact\\par"
        "\\pard\\li1440\\ls1 lvl1\\par\\pard\\li720\\fi-360\\ls1\\ilvl0 lvl0\\par"
        "\\pard{\\listtext 3.\\tab}num\\par\\pard{\\listtext \\bullet\\tab}bul\\par"
        "\\pard{\\*\\pn\\pnlvlblt}{\\pntext a)\\tab}blt\\par"
        "\\pard\\brdrb\\par\\pard\\brdrb ruled\\par\\pard\\outlinelevel0 outlined\\par}");
    struct Want {
        std::string text;
        Role role;
        std::optional<ListItem> list;
    };
    std::vector<Want> want = {{"H2", Role::heading(2), {}},
                              {"H3", Role::heading(3), {}},
                              {"HX", Role::heading(2), {}},
                              {"T", Role::Title{}, {}},
                              {"Q", Role::Quote{}, {}},
                              {"C", Role::Code{}, {}},
                              {"spaced", {}, {}},
                              {"exact", {}, {}},
                              {"lvl1", {}, ListItem{ListKind::Bullet, 1}},
                              {"lvl0", {}, ListItem{ListKind::Bullet, 0}},
                              {"num", {}, ListItem{ListKind::Numbered, 0}},
                              {"bul", {}, ListItem{ListKind::Bullet, 0}},
                              {"blt", {}, ListItem{ListKind::Bullet, 0}},
                              {"HR", {}, {}},
                              {"ruled", {}, {}},
                              {"outlined", Role::heading(1), {}}};
    ASSERT_EQ(outline(d).size(), want.size()) << ::testing::PrintToString(outline(d));
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(outline(d)[i], want[i].text);
        if (want[i].text == "HR") continue;
        EXPECT_EQ(para(d, i).format.role, want[i].role);
        EXPECT_EQ(para(d, i).format.list, want[i].list);
    }
    EXPECT_EQ(para(d, 0).runs.size(), 1u) << "the heading's own bold and size are dropped, the runs merge";
    RunStyle plain;
    plain.complex.bold = false;  //  without b: complex-script letters stay regular under the role's weight
    EXPECT_EQ(para(d, 0).runs[0].style, plain);
    EXPECT_FALSE(para(d, 4).runs[0].style->italic);
    EXPECT_FALSE(para(d, 5).runs[0].style->font);
    const ParagraphFormat& f = para(d, 6).format;
    EXPECT_EQ(f.align, Align::Center);
    EXPECT_EQ(f.space_before, 6.0f);
    EXPECT_EQ(f.space_after, 12.0f);
    EXPECT_EQ(f.indent_left, 18.0f);
    EXPECT_EQ(f.indent_right, 1.0f);
    EXPECT_EQ(f.first_line, -9.0f);
    EXPECT_EQ(f.line_spacing, 1.5f);
    EXPECT_FALSE(para(d, 7).format.line_spacing);
    EXPECT_EQ(para(d, 8).format.indent_left, 0.0f);
    EXPECT_EQ(para(d, 9).format.first_line, 0.0f);
}

TEST(RtfReader, ReadsFieldsAndPageSetup) {
    Document d = read(
        "{\\rtf1\\paperw11906\\paperh16838\\margl1440\\headery720"
        "{\\field{\\*\\fldinst HYPERLINK \"https://x.org/a b\"}{\\fldrslt link text}} "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"anchor\"}{\\fldrslt local}}"
        "{\\field{\\*\\fldinst HYPERLINK https://y.org more}{\\fldrslt y}}"
        "{\\b{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}"
        "{\\field{\\*\\fldinst DATE}{\\fldrslt today}}after}");
    const Paragraph& p = para(d, 0);
    ASSERT_EQ(p.runs.size(), 7u) << p.text();
    EXPECT_EQ(p.runs[0].text, "link text");
    EXPECT_EQ(p.runs[0].style->link, Symbol("https://x.org/a b"));
    EXPECT_EQ(p.runs[1].style->link, std::nullopt);
    EXPECT_EQ(p.runs[2].style->link, Symbol("#anchor"));
    EXPECT_EQ(p.runs[3].style->link, Symbol("https://y.org"));
    EXPECT_EQ(p.runs[4].field, Field::Page);
    EXPECT_TRUE(p.runs[4].style->bold);
    EXPECT_EQ(p.runs[5].field, Field::NumPages);
    EXPECT_EQ(p.runs[6].text, "todayafter");
    EXPECT_EQ(d.section.page.width, 595.27563f);
    EXPECT_EQ(d.section.page.margins.left, 72.0f);
    EXPECT_EQ(d.section.page.margins.header, 36.0f);

    struct Paper {
        std::string_view words;
        float width, height;
    };
    for (const Paper& c : std::initializer_list<Paper>{{"\\paperw16838\\paperh11906", 841.8898f, 595.27563f},
                                                       {"\\landscape\\paperw11906\\paperh16838", 841.8898f, 595.27563f},
                                                       {"\\paperw12000\\paperh15000", 600.0f, 750.0f},
                                                       {"\\paperw12240\\paperh15842", 612.0f, 792.0f}}) {
        SCOPED_TRACE(c.words);
        Document p2 = read("{\\rtf1" + std::string(c.words) + " x}");
        EXPECT_EQ(p2.section.page.width, c.width);
        EXPECT_EQ(p2.section.page.height, c.height);
    }
}

TEST(RtfReader, BuildsTables) {
    Document d = read("{\\rtf1\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B\\par B2\\cell\\row\\pard C\\par"
                      "\\trowd\\cellx3000\\cellx6000\\intbl a\\cell b\\cell\\row\\trowd\\cellx2000\\cellx6000\\intbl c\\cell d\\cell\\row"
                      "\\pard x\\par\\trowd\\cellx2000\\clmrg\\cellx4000\\intbl m\\cell gone\\cell\\row"
                      "\\trowd\\cellx2000\\cellx4000\\intbl p\\cell q\\cell\\row\\pard y\\par"
                      "\\trowd\\intbl n\\cell\\row}");
    ASSERT_EQ(outline(d), (Lines{"T[(A|B\nB2)]", "C", "T[(a|b)(c|d)]", "x", "T[(m)(p|q)]", "y", "T[(n)]"}));
    EXPECT_EQ(table(d, 0).widths, (std::vector<float>{100, 100}));
    const Table& grid = table(d, 2);
    EXPECT_EQ(grid.widths, (std::vector<float>{100, 50, 150}));
    EXPECT_EQ(grid.rows[0].cells[0].span, 2u);
    EXPECT_EQ(grid.rows[1].cells[1].span, 2u);
    EXPECT_EQ(table(d, 4).rows[0].cells[0].span, 2u);
    EXPECT_TRUE(table(d, 6).widths.empty());
}

TEST(RtfReader, SkipsTheFlatCopyOfNestedTables) {
    // Word writes a nested table twice: nested, and flat for readers that cannot nest.
    Document d = read("{\\rtf1 Before\\par\\trowd\\cellx4000\\intbl outer\\par"
                      "\\itap2 inner\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}"
                      "{\\nonesttables\\par NESTED FALLBACK inner\\par}\\itap1\\cell\\row"
                      "\\pard{\\nonesttables NESTED FALLBACK two}After\\par}");
    for (const std::string& line : outline(d)) EXPECT_EQ(line.find("NESTED FALLBACK"), std::string::npos) << line;
    EXPECT_EQ(d.plain_text().find("NESTED FALLBACK"), std::string::npos) << d.plain_text();
    EXPECT_NE(d.plain_text().find("After"), std::string::npos);
}

TEST(RtfReader, ReadsPicturesNotesAndComments) {
    std::string png = kavrin_test::rgb_png(4, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; });
    std::string h = hex(png);
    Document d = read("{\\rtf1 {\\b a{\\pict\\pngblip\\picwgoal2880\\pichgoal1440\\picscalex50 " + h.substr(0, 10) + "\n" +
                      h.substr(10) + "0}}"
                      "{\\pict\\wmetafile8 0102}{\\pict\\pngblip}{\\*\\shppict{\\pict\\pngblip " + h + "}}{\\nonshppict{\\pict\\pngblip " + h + "}}"
                      "{\\pict\\jpegblip\\bin3 xyz}"
                      "{\\b{\\footnote\\pard note {\\b text}}}{\\footnote}"
                      "{\\*\\atnauthor Ann}\\chatn{\\*\\annotation{\\*\\atnref 7}{\\*\\atndate 1979476871}said\\par more}"
                      "{\\*\\annotation{\\*\\atndate 0}x}"
                      "{\\object\\objemb{\\*\\objdata 0102}{\\result{\\pict\\pngblip " + h + "}}}"
                      "{\\header\\pard head\\par}{\\headerf first}{\\footer foot}}");
    ASSERT_EQ(d.images.size(), 3u);
    EXPECT_EQ(d.images[0].width, 72.0f);
    EXPECT_EQ(d.images[0].height, 72.0f);
    EXPECT_EQ(d.images[0].data, Bytes(png.begin(), png.end()));
    EXPECT_EQ(d.images[1].width, 3.0f);
    EXPECT_EQ(d.images[2].format, "jpeg");
    EXPECT_EQ(d.images[2].data, (Bytes{'x', 'y', 'z'}));
    const Paragraph& p = para(d, 0);
    EXPECT_EQ(p.runs[1].image, 0u);
    EXPECT_EQ(p.runs[1].style, RunStyle{}) << "pictures take the default style";

    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_EQ(d.notes[0].paragraphs.at(0).text(), "note text");
    ASSERT_EQ(d.notes[1].paragraphs.size(), 1u);
    EXPECT_TRUE(d.notes[1].paragraphs[0].runs.empty());
    const DocRun* note = nullptr;
    for (const DocRun& r : p.runs) {
        if (r.note == 0u) note = &r;
    }
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->style->bold);

    ASSERT_EQ(d.comments.size(), 2u);
    EXPECT_EQ(d.comments[0].author, "Ann");
    EXPECT_EQ(d.comments[0].id, "7");
    EXPECT_EQ(d.comments[0].text, "said\nmore");
    EXPECT_EQ(d.comments[0].date, rtf::decode_dttm("1979476871"));
    EXPECT_EQ(d.comments[1].id, "1");
    EXPECT_EQ(d.comments[1].date, "0");

    const DocRun& object = p.runs.back();
    ASSERT_TRUE(object.native);
    EXPECT_EQ(object.native->format, DocFormat::Rtf);
    EXPECT_TRUE(object.native->markup.starts_with("{\\object\\objemb"));
    EXPECT_TRUE(object.native->markup.ends_with("}}}"));

    ASSERT_EQ(d.section.header_footer.header.size(), 1u);
    EXPECT_EQ(d.section.header_footer.header[0].text(), "head");
    EXPECT_EQ(d.section.header_footer.footer.at(0).text(), "foot");
    EXPECT_FALSE(d.section.first_page) << "no titlepg";
}

// Old office-suite exports put \* among the words of a text group; only the first
// token of a group can make it a skipped destination.
TEST(RtfReader, StarInsideATextGroupKeepsItsText) {
    struct Case {
        std::string_view name, input;
        Lines want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"after words", "{\\rtf1 {\\loch\\f2\\i0\\b0\\*\\cs7\\cf0 The quick brown fox}\\par}",
              {"The quick brown fox"}},
             {"after text", "{\\rtf1 a{\\b b\\*\\foo c}d}", {"abcd"}},
             {"before text", "{\\rtf1 {\\i\\*x}y}", {"xy"}},
             {"first token", "{\\rtf1 a{\\*\\foo b}c}", {"ac"}},
             {"first in a nested group", "{\\rtf1 {\\b a{\\*\\cs7 b}c}}", {"ac"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(read(c.input)), c.want);
    }
}

TEST(RtfReader, ReadsStarredFootnotes) {
    // LibreOffice writes {\*\footnote ...}; other unknown starred groups stay skipped.
    Document d = read("{\\rtf1 a{\\super\\chftn{\\*\\footnote \\chftn\\pard starred}}{\\*\\foo b}}");
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].paragraphs.at(0).text(), "starred");
    EXPECT_EQ(para(d, 0).text(), "a" + kObject);
}

TEST(RtfReader, DecodesDatesAndHex) {
    // 2024-03-05 14:07: minute 7, hour 14, day 5, month 3, year 124.
    std::int64_t v = 7 | (14 << 6) | (5 << 11) | (3 << 16) | (std::int64_t{124} << 20);
    EXPECT_EQ(rtf::decode_dttm(fmt::format(" {} ", v)), "2024-03-05T14:07:00Z");
    EXPECT_EQ(rtf::decode_dttm(" 0 "), "0");
    EXPECT_EQ(rtf::decode_dttm("yesterday"), "yesterday");
    EXPECT_EQ(rtf::decode_hex("0a B\nc7f"), (Bytes{0x0A, 0xBC, 0x7F}));
    EXPECT_EQ(rtf::decode_hex("abc"), (Bytes{0xAB}));
}

TEST(RtfReader, ReadsBundles) {
    kavrin_test::TempDir dir;
    std::string png = kavrin_test::rgb_png(8, 4, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{9, 9, 9}; });
    dir.write("b.rtfd/pic.png", png);
    dir.write("b.rtfd/TXT.rtf", "{\\rtf1 a{\\NeXTGraphic ../pic.png \\width1440 \\height720}\\'acb"
                                "{\\NeXTGraphic link.png}{\\NeXTGraphic fifo.png}}");
    dir.write("secret", "key");
    std::filesystem::create_symlink(dir / "secret", dir / "b.rtfd/link.png");
    ASSERT_EQ(::mkfifo((dir / "b.rtfd/fifo.png").c_str(), 0600), 0);
    auto d = rtf::read_rtfd(dir / "b.rtfd");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->images.size(), 1u) << "a link and a FIFO are not read";
    EXPECT_EQ(d->images[0].format, "png");
    EXPECT_EQ(d->images[0].width, 72.0f);
    EXPECT_EQ(d->images[0].height, 36.0f);
    EXPECT_EQ(para(*d, 0).text(), "a" + kObject + "b");

    auto plain = rtf::read(bytes("{\\rtf1 {\\NeXTGraphic pic.png}x}"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->images.empty());

    auto missing = rtf::read_rtfd(dir / "none.rtfd");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("io error at " + (dir / "none.rtfd/TXT.rtf").string()))
        << missing.error().display();
}

TEST(RtfReader, HostileInputsEndCleanly) {
    // Ten million open groups cost what the file does.
    auto deep = rtf::read(bytes("{\\rtf1" + std::string(10'000'000, '{') + "x"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->plain_text(), "x");

    EXPECT_TRUE(rtf::read(bytes("{\\rtf1 {\\pict\\pngblip\\bin2147483647 ab}}")));

    // 200,000 rows of one cell, each with its own edge: the grid has 200,001 values
    // and every span is found by binary search.
    std::string edges = "{\\rtf1";
    for (int i = 1; i <= 200000; ++i) edges += fmt::format("\\trowd\\cellx{}\\intbl x\\cell\\row", i * 10);
    edges += "}";
    auto wide = rtf::read(bytes(edges));
    ASSERT_TRUE(wide);
    const Table& grid = table(*wide, 0);
    EXPECT_EQ(grid.rows.size(), 200000u);
    EXPECT_EQ(grid.rows[0].cells[0].span, 1u);
    EXPECT_EQ(grid.rows[2000].cells[0].span, 1u) << "past 1,024 columns a span counts as 1";
    EXPECT_EQ(grid.rows[500].cells[0].span, 501u);

    std::string escapes = "{\\rtf1\\uc9999 ";
    for (int i = 0; i < 1'000'000; ++i) escapes += "\\u1082";
    escapes += "}";
    auto many = rtf::read(bytes(escapes));
    ASSERT_TRUE(many);
    EXPECT_EQ(para(*many, 0).text().size(), 200u) << "each escape's fallback skip swallows the next ones";

    std::string fields = "{\\rtf1{";
    for (int i = 0; i < 100000; ++i) fields += "\\field\\header\\footnote";
    fields += " x}}";
    EXPECT_TRUE(rtf::read(bytes(fields)));
}

TEST(RtfReader, GroupsNestedThousandsDeepRead) {
    // A letter converted from HTML: language groups opened and never closed,
    // some of them bold, with text at every depth.
    std::string text = "{\\rtf1\\ansi ";
    std::string want;
    for (int i = 0; i < 3000; ++i) {
        text += i % 500 == 0 ? "{\\b " : i % 250 == 0 ? "{\\b0 " : "{\\lang1033 ";
        if (i == 600 || i == 1800 || i == 2999) {
            text += fmt::format("Qism {}\\par ", i);
            want += fmt::format("Qism {}\n", i);
        }
    }
    text += "Oxiri}}}";
    auto d = rtf::read(bytes(text));
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(d->plain_text(), want + "Oxiri");
    // 2,999 levels in: the last {\b0 (at 2,750) holds.
    EXPECT_FALSE(para(*d, 3).runs.at(0).style->bold);
    EXPECT_TRUE(para(*d, 0).runs.at(0).style->bold);
}

TEST(RtfReader, ParagraphPropertiesEndWithTheirGroup) {
    // A signature cell: a narrow right indent in one group, a wide left one in the next.
    Document d = read("{\\rtf1 {\\ql \\ri5103 Sana{\\fs6 \\par}}{\\qc \\li5670 Imzo\\par}"
                      "{\\qr Ichki {\\li720 guruh}\\par}"
                      "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}Band\\par}");
    ASSERT_EQ(d.blocks.size(), 4u);
    EXPECT_FLOAT_EQ(para(d, 0).format.indent_right, 255.15f);
    EXPECT_EQ(para(d, 1).text(), "Imzo");
    EXPECT_EQ(para(d, 1).format.align, Align::Center);
    EXPECT_FLOAT_EQ(para(d, 1).format.indent_left, 283.5f);
    EXPECT_FLOAT_EQ(para(d, 1).format.indent_right, 0.0f);
    // The paragraph ends where its group no longer sets \li.
    EXPECT_FLOAT_EQ(para(d, 2).format.indent_left, 0.0f);
    EXPECT_EQ(para(d, 2).format.align, Align::Right);
    // A numbering group sets its paragraph's list, and that outlives the group.
    ASSERT_TRUE(para(d, 3).format.list);
    EXPECT_EQ(para(d, 3).format.list->kind, ListKind::Numbered);
    EXPECT_EQ(para(d, 3).format.align, Align::Left);
}

TEST(RtfReader, MacAndAnsiCharacterSets) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Mac Japanese font", "{\\rtf1\\mac\\ansicpg10001{\\fonttbl{\\f0\\fnil\\fcharset78 HiraginoSans-W3;}}\\f0 "
                                   "\\'93\\'fa\\'96\\'7b\\'8c\\'ea\\par}",
              "日本語"},
             {"Mac Japanese page", "{\\rtf1\\mac\\ansicpg10001 \\'82\\'a0\\par}", "あ"},
             {"ANSI under Mac", "{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset0 Helvetica;}}\\f0 caf\\'8e\\par}", "café"},
             {"ANSI under 932", "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 MS Mincho;}}"
                                "\\f0 J\\'e4rvi \\f1 \\'82\\'a0\\par}",
              "Järvi あ"},
             {"Mac Chinese, Korean, Cyrillic",
              "{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset80 S;}{\\f1\\fcharset79 K;}{\\f2\\fcharset89 R;}}"
              "\\f0\\'d6\\'d0\\f1\\'c7\\'d1\\f2\\'8c\\'e8\\'f0\\par}",
              "中한Мир"},
             // As LibreOffice reads them: Greek, Turkish and Central European from their Mac tables.
             {"Mac Greek, Turkish, Central European",
              "{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset85 G;}{\\f1\\fcharset86 T;}{\\f2\\fcharset88 C;}}"
              "\\f0 \\'b6\\'ec\\'ec\\'c0\\'e4\\'e1 \\f1 I\\'df\\'ddk \\f2 \\'fc\\'97d\\'90\\par}",
              "Ελλάδα Işık Łódź"},
             {"Mac Greek page", "{\\rtf1\\mac\\ansicpg10006 \\'b6\\'ec\\'ec\\'c0\\'e4\\'e1\\par}", "Ελλάδα"},
             // Mac Johab and Mac Arabic LibreOffice decodes with no table of their own either.
             {"Mac Johab and Arabic follow the document",
              "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset82 J;}{\\f1\\fcharset84 A;}}\\f0 \\'cf\\f1 \\'f0\\par}",
              "Пр"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.rtf).plain_text(), c.want);
    }
}

TEST(RtfReader, TextInsideTheRestNoStoryShows) {
    // Cell text written inside a nested table's properties; a list definition
    // outside the list table; an \object that is not in its own group.
    Document nested = read("{\\rtf1\\trowd\\cellx4000\\pard\\intbl\\itap2 Ali\\nestcell"
                           "{\\*\\nesttableprops\\trowd\\cellx2000 Vali\\nestcell\\nestrow}"
                           "{\\nonesttables\\par}\\cell\\row\\pard Soli\\par}");
    EXPECT_NE(nested.plain_text().find("Vali"), std::string::npos) << nested.plain_text();
    EXPECT_NE(nested.plain_text().find("Ali"), std::string::npos);

    Document list = read("{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
                         "{\\listname ;}\\listid1}}"
                         "{\\list\\listtemplateid2{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
                         "{\\listname List1382206859_1;}\\listid2}"
                         "\\pard Matn\\par}");
    EXPECT_EQ(list.plain_text(), "Matn");

    // \fi at the top of its range neither overflows nor hides the item.
    Document far = read("{\\rtf1{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0\\fi2147483647\\li-2147483647 Band\\par}");
    ASSERT_EQ(far.blocks.size(), 1u);
    EXPECT_GE(para(far, 0).format.first_line, 0.0f);
    EXPECT_LE(para(far, 0).format.first_line, 1602.0f);
    EXPECT_GE(para(far, 0).format.indent_left, 0.0f);
}

TEST(RtfReader, ListLevelsDrawWhatTheListTableSays) {
    // Word's numbered list with bullet levels below it: the second level's
    // label is the letter "o" in Courier New, a bullet all the same.
    Document d = read(
        "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1 Courier New;}{\\f2 Wingdings;}}"
        "{\\*\\listtable{\\list\\listtemplateid7"
        "{\\listlevel\\levelnfc0\\levelnfcn0\\levelstartat3{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc23\\levelnfcn23{\\leveltext\\'01o;}{\\levelnumbers;}}"
        "{\\listlevel\\levelnfc23\\levelnfcn23{\\leveltext\\'01\\u-3929 ?;}{\\levelnumbers;}}"
        "{\\listname ;}\\listid42}}"
        "{\\*\\listoverridetable{\\listoverride\\listid42\\listoverridecount0\\ls1}}"
        "\\pard{\\listtext\\f0 3.\\tab}\\ls1\\ilvl0 Birinchi\\par"
        "\\pard{\\listtext\\f1 o\\tab}\\ls1\\ilvl1 Ichki\\par"
        "\\pard{\\listtext\\f2 \\'a7\\tab}\\ls1\\ilvl2 Chuqur\\par"
        "\\pard{\\listtext\\f0 4.\\tab}\\ls1\\ilvl0 Ikkinchi\\par}");
    ASSERT_EQ(d.blocks.size(), 4u) << d.plain_text();
    EXPECT_EQ(d.plain_text(), "Birinchi\nIchki\nChuqur\nIkkinchi");
    const ListKind want[] = {ListKind::Numbered, ListKind::Bullet, ListKind::Bullet, ListKind::Numbered};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(para(d, i).format.list);
        EXPECT_EQ(para(d, i).format.list->kind, want[i]);
        EXPECT_EQ(para(d, i).format.list->level, std::min<std::size_t>(i, 2) * (i < 3));
    }
}

TEST(RtfReader, BulletLevelsKeepTheMarkTheirFileDraws) {
    // A bullet level's \leveltext in the face its \f names; a symbol font's
    // code becomes the mark that face shows. A level whose mark is the one the
    // program draws there anyway, or a symbol font's code it cannot tell, has
    // no label of its own.
    struct Case {
        std::string_view text;  // \leveltext after its length byte
        std::string_view face;  // "": the level names no \f
        std::uint8_t level;
        std::optional<std::string_view> mark;
    };
    const Case cases[] = {
        {"\\u-3913 ?", "Symbol", 1, "\u2022"},      // Word's first level, at a level that draws a circle
        {"\\u-3913 ?", "Symbol", 0, std::nullopt},  // the program's own disc
        {"o", "Courier New", 1, "o"},
        {"\\u-3929 ?", "Wingdings", 0, "\u25AA"},
        {"\\'a7", "Wingdings", 0, "\u25AA"},  // the code as a byte rather than U+F0A7
        {"\\'d8", "Wingdings", 1, "\u27A2"},
        {"\\u-3844 ?", "Wingdings", 0, "\u2714"},
        {"\\'a8", "Symbol", 0, "\u2666"},
        {"\\u8211 ?", "Times New Roman", 0, "\u2013"},
        {"\\u9632 ?", "Times New Roman", 2, "\u25A0"},
        {"\\u10003 ?", "Arial", 0, "\u2713"},
        {"\\u8211 ?", "OpenSymbol", 0, "\u2013"},  // LibreOffice's face, Unicode as it is
        {"\\u9642 ?", "Symbol", 0, "\u25AA"},      // Unicode past the bytes, whatever the face
        {"\\u8226 ?", "", 0, std::nullopt},
        {"\\u-3913 ?", "", 1, std::nullopt},         // a symbol code in no known face
        {"\\'3d", "Webdings", 0, std::nullopt},      // a symbol face without a table
        {"\\u-4033 ?", "Wingdings", 0, std::nullopt},  // a Wingdings code without a clear mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.text, c.face, c.level));
        std::string levels;
        for (std::uint8_t l = 0; l <= c.level; ++l) {
            const bool own = l == c.level;
            levels += fmt::format("{{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1\\levelfollow0"
                                  "{{\\leveltext\\'01{};}}{{\\levelnumbers;}}{}\\fi-360\\li{}}}",
                                  own ? c.text : "\\u8226 ?", own && !c.face.empty() ? "\\f2" : "",
                                  720 * (l + 1));
        }
        const int charset = c.face == "Symbol" || c.face.starts_with("W") || c.face == "OpenSymbol" ? 2 : 0;
        const std::string rtf = fmt::format(
            "{{\\rtf1\\ansi\\ansicpg1252\\deff0{{\\fonttbl{{\\f0\\froman\\fcharset0 Times New Roman;}}"
            "{{\\f2\\fnil\\fcharset{} {};}}}}"
            "{{\\*\\listtable{{\\list\\listtemplateid1{}\\listid5}}}}"
            "{{\\*\\listoverridetable{{\\listoverride\\listid5\\listoverridecount0\\ls1}}}}"
            "\\pard\\ls1\\ilvl{}\\fi-360\\li{} Band\\par}}",
            charset, c.face.empty() ? "Arial" : c.face, levels, c.level, 720 * (c.level + 1));
        Document d = read(rtf);
        ASSERT_EQ(d.blocks.size(), 1u) << d.plain_text();
        const std::optional<ListItem>& item = para(d, 0).format.list;
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, ListKind::Bullet);
        EXPECT_EQ(item->level, c.level);
        if (c.mark) {
            ASSERT_TRUE(item->label);
            EXPECT_EQ(item->label->text, *c.mark);
        } else {
            EXPECT_FALSE(item->label) << item->label->text;
        }
    }
}
