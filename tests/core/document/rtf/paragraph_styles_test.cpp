// Paragraph styles of RTF files as LibreOffice writes them, through a save: LibreOffice
// reads each paragraph of the save in the style, and with the look, it read it in
// the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/rtf/rtf.h"
#include "tests/core/document/office_read.h"
#include "tests/support/temp_dir.h"

namespace rtf = kavrin_core::document::rtf;
using kavrin_core::document::Document;
using kavrin_core::document::Paragraph;

namespace {

Document read(const std::string& source) {
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    EXPECT_TRUE(doc) << doc.error().display();
    return doc ? std::move(*doc) : Document{};
}

std::string written(const Document& doc) {
    const kavrin_core::document::Bytes bytes = rtf::write(doc);
    return std::string(bytes.begin(), bytes.end());
}

std::string attribute(std::string_view tag, std::string_view name) {
    const std::string key = fmt::format(" {}=\"", name);
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const auto from = at + key.size();
    return std::string(tag.substr(from, tag.find('"', from) - from));
}

// How LibreOffice reads one paragraph.
struct Read {
    std::string text, style, outline, weight, size;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << fmt::format("[{}: style {}, outline {}, weight {}, size {}]", r.text, r.style, r.outline, r.weight, r.size);
}

// The paragraphs of a flat ODT as LibreOffice wrote it: each one's style (the style
// an automatic one is based on), outline level, and the weight and size of its text (of its first span, else of its style chain).
std::vector<Read> paragraphs(const std::string& fodt) {
    struct Style {
        std::string parent, weight, size;
        bool automatic = false;
    };
    std::map<std::string, Style> styles;
    const auto automatic_from = fodt.find("<office:automatic-styles");
    const auto automatic_to = fodt.find("</office:automatic-styles>");
    for (auto at = fodt.find("<style:style "); at != std::string::npos; at = fodt.find("<style:style ", at + 1)) {
        const std::string_view tag(fodt.data() + at, fodt.find('>', at) - at);
        Style& s = styles[attribute(tag, "style:name")];
        s.parent = attribute(tag, "style:parent-style-name");
        s.automatic = at > automatic_from && at < automatic_to;
        const auto end = fodt.find("</style:style>", at);
        const auto text = fodt.find("<style:text-properties", at);
        if (text != std::string::npos && text < end) {
            const std::string_view props(fodt.data() + text, fodt.find('>', text) - text);
            s.weight = attribute(props, "fo:font-weight");
            s.size = attribute(props, "fo:font-size");
        }
    }
    auto inherited = [&](std::string name, std::string Style::*field) {
        for (int step = 0; step < 16 && styles.contains(name); ++step) {
            if (!(styles[name].*field).empty()) return styles[name].*field;
            name = styles[name].parent;
        }
        return std::string();
    };
    std::vector<Read> out;
    for (auto at = fodt.find("<office:text"); at != std::string::npos;) {
        const auto p = fodt.find("<text:p ", at), h = fodt.find("<text:h ", at);
        at = std::min(p, h);
        if (at == std::string::npos) break;
        const auto close = fodt.find('>', at);
        const std::string_view tag(fodt.data() + at, close - at);
        Read r;
        const std::string name = attribute(tag, "text:style-name");
        r.style = styles.contains(name) && styles[name].automatic ? styles[name].parent : name;
        r.outline = attribute(tag, "text:outline-level");
        r.weight = inherited(name, &Style::weight);
        r.size = inherited(name, &Style::size);
        const auto end = fodt.find(h == at ? "</text:h>" : "</text:p>", close);
        if (const auto span = fodt.find("<text:span ", close); span < end) {
            const std::string_view span_tag(fodt.data() + span, fodt.find('>', span) - span);
            const std::string span_style = attribute(span_tag, "text:style-name");
            if (!styles[span_style].weight.empty()) r.weight = styles[span_style].weight;
            if (!styles[span_style].size.empty()) r.size = styles[span_style].size;
        }
        for (std::size_t i = close + 1; i < end && i < fodt.size(); ++i) {
            if (fodt[i] == '<') i = fodt.find('>', i);
            else r.text += fodt[i];
        }
        out.push_back(std::move(r));
        at = close;
    }
    return out;
}

std::vector<Read> libreoffice_reads(kavrin_test::TempDir& dir, const std::string& name, const std::string& rtf_text) {
    auto fodt = office_read::converted(dir.write(name, rtf_text), "fodt", dir.path());
    EXPECT_TRUE(fodt) << fodt.error();
    return fodt ? paragraphs(*fodt) : std::vector<Read>{};
}

Paragraph* paragraph_with(Document& doc, std::string_view text) {
    for (auto& block : doc.blocks) {
        if (auto* p = std::get_if<Paragraph>(&block); p && p->text().find(text) != std::string::npos) return p;
    }
    return nullptr;
}

constexpr std::string_view kHead =
    R"({\rtf1\ansi\deff3\adeflang1025)"
    "\n"
    R"({\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f1\froman\fprq2\fcharset2 Symbol;}{\f2\fswiss\fprq2\fcharset0 Arial;}{\f3\froman\fprq2\fcharset0 Liberation Serif{\*\falt Times New Roman};}})"
    "\n"
    R"({\colortbl;\red0\green0\blue0;\red0\green0\blue255;\red0\green255\blue255;\red0\green255\blue0;\red255\green0\blue255;\red255\green0\blue0;})"
    "\n";

}  // namespace

// LibreOffice's RTF of a document in styles of its own (a body text style, one based
// on it in red, a style that only looks like a heading) beside Heading 1 and the
// default style: every paragraph of the save, one of them edited, is in its style.
TEST(RtfParagraphStyles, EachParagraphKeepsItsStyle) {
    const std::string source =
        std::string(kHead) +
        R"({\stylesheet{\s0\snext0\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\nowidctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1033\kerning1\dbch\langfe2052 Normal;})"
        "\n"
        R"({\s1\snext16\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\ilvl0\outlinelevel0\nowidctlpar\hyphpar0\ltrpar\fs36\b\cf0\f3\lang1033\kerning1\dbch\langfe2052 Heading 1;})"
        "\n"
        R"({\s16\snext16\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\sb0\sa140\nowidctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1033\kerning1\dbch\langfe2052 Text Body;})"
        "\n"
        R"({\s20\snext20\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\nowidctlpar\hyphpar0\ltrpar\fs26\cf0\f3\lang1033\kerning1\dbch\langfe2052 Plain Head;})"
        "\n"
        R"({\s21\sbasedon16\snext21\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\sb0\sa140\nowidctlpar\hyphpar0\ltrpar\cf6\f3\fs24\lang1033\kerning1\dbch\langfe2052 Mening uslubim;})"
        "\n}"
        R"(\formshade\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\sbknone\pgndec)"
        "\n"
        R"(\pard\plain \s1\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\ilvl0\outlinelevel0\nowidctlpar\hyphpar0\ltrpar\fs36\b\cf0\f3\lang1033\kerning1\dbch\langfe2052\ql\ltrpar{\loch)"
        "\nSarlavha bir}\n"
        R"(\par \pard\plain \s16\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\sb0\sa140\nowidctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1033\kerning1\dbch\langfe2052\ql\sb0\sa140\ltrpar{\loch)"
        "\nOddiy matn tanasi.}\n"
        R"(\par \pard\plain \s21\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\sb0\sa140\nowidctlpar\hyphpar0\ltrpar\cf6\f3\fs24\lang1033\kerning1\dbch\langfe2052\ql\sb0\sa140\ltrpar{\loch)"
        "\nQizil uslubda.}\n"
        R"(\par \pard\plain \s20\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\nowidctlpar\hyphpar0\ltrpar\fs26\cf0\f3\lang1033\kerning1\dbch\langfe2052\ql\ltrpar{\loch)"
        "\nSarlavhaga o'xshash}\n"
        R"(\par \pard\plain \s0\rtlch\afs24\alang1081 \ltrch\lang1033\langfe2052\hich\af3\loch\nowidctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1033\kerning1\dbch\langfe2052\ql\ltrpar{\loch)"
        "\nStandart.}\n\\par }";
    Document doc = read(source);
    // What style a paragraph had is no content another format loses.
    EXPECT_FALSE(doc.is_lossy_as(kavrin_core::document::DocFormat::Docx));

    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice";
    kavrin_test::TempDir dir;
    const std::vector<Read> before = libreoffice_reads(dir, "source.rtf", source);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(before[2].style, "Mening_20_uslubim") << "the fixture's own style did not read";

    EXPECT_EQ(libreoffice_reads(dir, "saved.rtf", written(doc)), before) << written(doc);

    Paragraph* edited = paragraph_with(doc, "Qizil");
    ASSERT_TRUE(edited && !edited->runs.empty());
    edited->runs.front().text = "Qizil uslubda, tahrirlangan.";
    std::vector<Read> want = before;
    want[2].text = "Qizil uslubda, tahrirlangan.";
    EXPECT_EQ(libreoffice_reads(dir, "edited.rtf", written(doc)), want) << written(doc);
}

// Headings as other producers and LibreOffice write them, none of them bold and some
// without an outline level: a style named as a heading, LibreOffice's Heading 1 under
// its unnumbered outline list, a title, a paragraph with an outline level of its own.
// LibreOffice reads the same outline level, weight and size from the save, and sets
// no list label before any of them.
TEST(RtfParagraphStyles, HeadingsGainNoLookTheyHadNot) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice";
    const std::string source =
        std::string(kHead) +
        R"({\stylesheet{\s0\snext0\f3\fs24 Normal;})"
        R"({\s1\sbasedon0\snext0\f3\fs28 heading 1;})"
        R"({\s2\snext0\ilvl0\outlinelevel0\f3\fs32 Heading 1;})"
        R"({\s15\sbasedon0\snext0\f3\fs40 Title;}})"
        "\n"
        R"({\*\listtable{\list\listtemplateid1)"
        R"({\listlevel\levelnfc255\leveljc0\levelstartat1\levelfollow2{\leveltext \'00;}{\levelnumbers;}\fi0\li0})"
        R"({\listlevel\levelnfc255\leveljc0\levelstartat1\levelfollow2{\leveltext \'00;}{\levelnumbers;}\fi0\li0}\listid1}})"
        R"({\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})"
        "\n"
        R"(\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\sbknone)"
        "\n"
        R"(\pard\plain \s15\f3\fs40\ql{\loch Hujjat nomi}\par)"
        "\n"
        R"(\pard\plain \s1\f3\fs28\ql{\loch Birinchi bob}\par)"
        "\n"
        R"(\pard\plain \s2\ilvl0\outlinelevel0\f3\fs32{\listtext\pard\plain \tab}\ls1 \li0\ri0\lin0\rin0\fi0\ql{\loch Chiziqsiz sarlavha}\par)"
        "\n"
        R"(\pard\plain \s0\outlinelevel1\f3\fs24\ql{\loch O'z darajasi bor}\par)"
        "\n"
        R"(\pard\plain \s0\f3\fs24\ql{\loch Matn.}\par })";
    kavrin_test::TempDir dir;
    const std::string save = written(read(source));
    const std::vector<Read> before = libreoffice_reads(dir, "source.rtf", source);
    ASSERT_EQ(before.size(), 5u);
    const std::vector<Read> after = libreoffice_reads(dir, "saved.rtf", save);
    ASSERT_EQ(after.size(), before.size()) << save;
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].text);
        EXPECT_EQ(after[i].outline, before[i].outline);
        EXPECT_EQ(after[i].weight, before[i].weight);
        EXPECT_EQ(after[i].size, before[i].size);
    }
    // The text LibreOffice lays out, list labels and all (the indent its text
    // export gives a list item aside).
    auto lines = [&](const std::string& name) {
        auto text = office_read::text_lines(dir / name, dir.path());
        EXPECT_TRUE(text) << text.error();
        return text ? *text : std::vector<std::string>{};
    };
    EXPECT_EQ(lines("saved.rtf"), lines("source.rtf")) << save;
}

// A paragraph given a role in the editor after reading: a sheet that has a style for
// the role lends it; one that has none gets the writer's own under a number no
// style of the file holds. Either way the save reads back with the roles given, and
// the file's styles keep their numbers.
TEST(RtfParagraphStyles, RolesGivenSinceTakeAStyleOfTheirOwn) {
    using kavrin_core::document::Role;
    const std::string source =
        std::string(kHead) +
        R"({\stylesheet{\s0\f3\fs24 Normal;}{\s1\f3\fs36\b\outlinelevel0 Heading 1;}{\s2\f3\fs24\cf6 Mening uslubim;}{\s3\f3\fs24 Boshqa;}})"
        "\n"
        R"(\pard\plain \s2 Birinchi\par\pard\plain \s3 Ikkinchi\par\pard\plain \s2 Uchinchi\par })";
    Document doc = read(source);
    ASSERT_EQ(doc.blocks.size(), 3u);
    std::get<Paragraph>(doc.blocks[0]).format.role = Role::heading(1);
    std::get<Paragraph>(doc.blocks[1]).format.role = Role::heading(2);
    const std::string save = written(doc);
    Document back = read(save);
    ASSERT_EQ(back.blocks.size(), 3u) << save;
    EXPECT_EQ(std::get<Paragraph>(back.blocks[0]).format.role, Role::heading(1)) << save;
    EXPECT_EQ(std::get<Paragraph>(back.blocks[1]).format.role, Role::heading(2)) << save;
    EXPECT_EQ(std::get<Paragraph>(back.blocks[2]).format.role, Role{}) << save;
    // Heading 1 is the file's; heading 2 is the writer's, past the file's numbers.
    EXPECT_NE(save.find("\\pard\\s1\\outlinelevel0 "), std::string::npos) << save;
    EXPECT_NE(save.find("{\\s5\\outlinelevel1\\b\\fs36 heading 2;}"), std::string::npos) << save;
    EXPECT_EQ(office_read::count(save, "heading 1;"), 0u) << save;
    EXPECT_NE(save.find("\\pard\\s2 "), std::string::npos) << "the paragraph left alone keeps its style\n" << save;
}

// LibreOffice's RTF of pandoc's ODT: headings under an outline list that draws no
// label but a tab after it (\levelfollow0), with tab stops every 1.25 cm. LibreOffice
// sets each heading's text at the first tab stop, and the save's there too.
TEST(RtfParagraphStyles, HeadingsAfterAnEmptyLabelKeepTheirPlace) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice";
    std::string levels;
    for (int l = 0; l < 9; ++l)
        levels += R"({\listlevel\levelnfc255\leveljc0\levelstartat1\levelfollow0{\leveltext \'00;}{\levelnumbers;}\fi0\li0})";
    const std::string source =
        std::string(kHead) +
        R"({\stylesheet{\s0\snext0\f3\fs24 Normal;}{\s1\sbasedon0\snext0\ilvl0\outlinelevel0\sb240\sa120\keepn\f3\fs32\b Heading 1;}})"
        "\n{\\*\\listtable{\\list\\listtemplateid1" + levels + R"(\listid1}})" +
        R"({\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}\deftab709)"
        "\n"
        R"(\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\sbknone)"
        "\n"
        R"(\pard\plain \s1\ilvl0\outlinelevel0\sb240\sa120\keepn\f3\fs32\b{\listtext\pard\plain \tab}\ls1 \li0\ri0\lin0\rin0\fi0\ql\tx0\li0\ri0\lin0\rin0\fi0{\loch Sarlavha}\par)"
        "\n"
        R"(\pard\plain \s0\f3\fs24 Matn.\par })";
    kavrin_test::TempDir dir;
    const std::string save = written(read(source));
    auto before = office_read::layout(dir.write("source.rtf", source), dir.path());
    auto after = office_read::layout(dir.write("saved.rtf", save), dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    auto was = before->find("Sarlavha"), is = after->find("Sarlavha");
    ASSERT_TRUE(was && is) << save;
    ASSERT_GT(was->x, before->find("Matn.")->x + 30) << "the fixture's heading is not past a tab";
    EXPECT_NEAR(is->x, was->x, 0.6) << save;
    EXPECT_EQ(after->words.size(), before->words.size()) << "a label came or went\n" << save;
}
