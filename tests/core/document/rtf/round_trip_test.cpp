// RTF files as LibreOffice writes them, read and saved back unchanged: LibreOffice
// lays the save out as it laid out the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/document/rtf/rtf.h"
#include "tests/core/document/office_read.h"
#include "tests/support/temp_dir.h"

namespace rtf = kavrin_core::document::rtf;

namespace {

// How LibreOffice opens an RTF file of one font: the font table, then an A4 page
// with 2 cm margins.
constexpr std::string_view kHead =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;}})"
    "\n\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\n";

std::string saved(const std::string& source) {
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    EXPECT_TRUE(doc) << doc.error().display();
    if (!doc) return {};
    const kavrin_core::document::Bytes written = rtf::write(*doc);
    return std::string(written.begin(), written.end());
}

// The borders LibreOffice gives the table cells of a file: the border properties
// of each of its cell styles (cells alike share one).
std::set<std::string> cell_borders(const std::string& fodt) {
    std::set<std::string> found;
    for (auto at = fodt.find("<style:table-cell-properties"); at != std::string::npos;
         at = fodt.find("<style:table-cell-properties", at + 1)) {
        const std::string tag = fodt.substr(at, fodt.find('>', at) - at);
        std::string borders;
        for (auto b = tag.find(" fo:border"); b != std::string::npos; b = tag.find(" fo:border", b + 1))
            borders += tag.substr(b, tag.find('"', tag.find('"', b) + 1) - b + 1);
        found.insert(borders);
    }
    return found;
}

}  // namespace

// A table as LibreOffice writes one with a thick red border round one cell, hairlines
// round the others, one of them blue: the save keeps each cell's borders.
TEST(RtfRoundTrip, CellBordersAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    auto cell = [](std::string_view style, int width, int color, int edge) {
        std::string words;
        for (const char side : {'t', 'l', 'b', 'r'})
            words += fmt::format(R"(\clbrdr{}\brdr{}\brdrw{}\brdrcf{}\clpadf{}3\clpad{}28)", side, style, width, color, side, side);
        return words + fmt::format(R"(\clvertalc\cellx{})", edge);
    };
    auto row = [&](std::string_view cells, std::string_view a, std::string_view b) {
        return fmt::format(
            R"(\trowd\trql\ltrrow\trpaddft3\trpaddt0\trpaddfl3\trpaddl0{}\pard\plain \intbl\ql{{\loch {}}}\cell\pard\plain \intbl\ql{{\loch {}}}\cell\row\pard)"
            "\n",
            cells, a, b);
    };
    const std::string source =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;}})"
        R"({\colortbl;\red0\green0\blue0;\red0\green0\blue255;\red0\green255\blue255;\red0\green255\blue0;\red255\green0\blue255;\red255\green0\blue0;})"
        "\n\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\n" +
        row(cell("s", 30, 6, 1751) + cell("hair", 1, 1, 3428), "Alma", "Nok") +
        row(cell("hair", 1, 1, 1751) + cell("s", 10, 2, 3428), "Olxori", "Uzum") +
        R"(\pard\plain \ql{\loch Keyin}\par })";
    const std::string save = saved(source);
    auto before = office_read::converted(dir.write("source.rtf", source), "fodt", dir.path());
    auto after = office_read::converted(dir.write("saved.rtf", save), "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    const std::set<std::string> was = cell_borders(*before);
    auto has = [&](std::string_view color) {
        return std::ranges::any_of(was, [&](const std::string& b) { return b.find(color) != std::string::npos; });
    };
    EXPECT_TRUE(has("#ff0000") && has("#0000ff")) << *before;
    EXPECT_EQ(cell_borders(*after), was) << save;
}

// A table inside a cell, as LibreOffice writes one (\itap2, \nestcell, the inner
// row's \nesttableprops): the reader keeps the inner cells as the outer cell's
// paragraphs, so a save in RTF is lossy and says so; a table with no table inside
// one of its cells is not.
TEST(RtfRoundTrip, NestedTablesAreWarnedAbout) {
    const std::string head(kHead);
    const std::string inner =
        R"(\par \pard\plain \intbl\itap2\ql{\loch Ichki A}\nestcell\pard\plain \intbl\itap2\ql{\loch Ichki B}\nestcell)"
        R"({\*\nesttableprops\trowd\trql\ltrrow\clbrdrt\brdrdb\brdrw5\cellx841\clbrdrt\brdrdb\brdrw5\cellx1697\nestrow}{\nonesttables\par})";
    auto table = [&](bool nested) {
        return head + R"(\trowd\trql\ltrrow\cellx1798\cellx3600\pard\plain \intbl\ql{\loch Tashqi})" + (nested ? inner : "") +
               R"(\pard\plain \intbl\ql{\loch Yon}\cell)" +
               R"(\cell\trowd\trql\ltrrow\cellx1798\cellx3600\row\pard\pard\plain \ql{\loch Keyin}\par })";
    };
    for (const bool nested : {true, false}) {
        const std::string source = table(nested);
        auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(doc->is_lossy_as(kavrin_core::document::DocFormat::Rtf), nested) << source;
    }
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice to see the nesting";
    kavrin_test::TempDir dir;
    auto fodt = office_read::converted(dir.write("nested.rtf", table(true)), "fodt", dir.path());
    ASSERT_TRUE(fodt) << fodt.error();
    EXPECT_EQ(office_read::count(*fodt, "<table:table "), 2u) << "the fixture holds no nested table for LibreOffice";
}

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A small EMF metafile, a rectangle, as hex digits: a header, one rectangle, the end.
std::string emf_hex() {
    std::string records;
    auto header = [&](std::uint32_t total, std::uint32_t count) {
        put32(records, 1), put32(records, 88);
        for (std::uint32_t v : {0u, 0u, 99u, 49u, 0u, 0u, 2646u, 1323u}) put32(records, v);  // bounds, frame (0.01 mm)
        put32(records, 0x464D4520), put32(records, 0x10000), put32(records, total), put32(records, count);
        records += std::string(4, '\0');  // handles, reserved
        put32(records, 0), put32(records, 0), put32(records, 0);  // description, palette
        for (std::uint32_t v : {1024u, 768u, 270u, 203u}) put32(records, v);  // device pixels and millimetres
    };
    header(88 + 24 + 20, 3);
    put32(records, 43), put32(records, 24);
    for (std::uint32_t v : {0u, 0u, 99u, 49u}) put32(records, v);
    put32(records, 14), put32(records, 20), put32(records, 0), put32(records, 16), put32(records, 20);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : records) {
        const auto b = static_cast<unsigned char>(c);
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

}  // namespace

// An EMF picture as LibreOffice writes one: the model cannot draw it, yet the save
// holds it where it was, so LibreOffice reads a picture from both files.
TEST(RtfRoundTrip, EmfPicturesAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    const std::string source =
        std::string(kHead) +
        R"(\pard\plain \ql{\loch Rasm oldidan })"
        R"({{\*\shppict{\pict\picscalex100\picscaley100\piccropl0\piccropr0\piccropt0\piccropb0\picw2646\pich1323\picwgoal1500\pichgoal750\emfblip)"
        "\n" + emf_hex() + "}}}" + R"({\loch  rasmdan keyin}\par })";
    const std::string save = saved(source);
    auto before = office_read::converted(dir.write("source.rtf", source), "fodt", dir.path());
    auto after = office_read::converted(dir.write("saved.rtf", save), "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    // The picture and the replacement LibreOffice makes for it.
    ASSERT_GE(office_read::count(*before, "<draw:image"), 1u) << *before;
    EXPECT_EQ(office_read::count(*after, "<draw:frame"), office_read::count(*before, "<draw:frame")) << save;
    EXPECT_EQ(office_read::count(*after, "<draw:image"), office_read::count(*before, "<draw:image")) << save;
    EXPECT_NE(after->find("Rasm oldidan"), std::string::npos) << *after;
}

// Bookmarks as LibreOffice writes them, one marking a point before a paragraph's
// text and one round a word in the middle of another: LibreOffice reads each
// bookmark, by name, from the save.
TEST(RtfRoundTrip, BookmarksAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    const std::string source =
        std::string(kHead) +
        R"(\pard\plain \ql{\loch{\*\bkmkstart Belgi}{\*\bkmkend Belgi}Belgilangan joy}\par)"
        "\n"
        R"(\pard\plain \ql{\loch Oddiy {\*\bkmkstart O'rta}so'z{\*\bkmkend O'rta} va })"
        R"({\field{\*\fldinst HYPERLINK "#Belgi" }{\fldrslt {\ul havola}}}\par })";
    const std::string save = saved(source);
    auto before = office_read::converted(dir.write("source.rtf", source), "fodt", dir.path());
    auto after = office_read::converted(dir.write("saved.rtf", save), "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    for (const char* name : {"text:name=\"Belgi\"", "text:name=\"O&apos;rta\""}) {
        ASSERT_GE(office_read::count(*before, name), 1u) << name << "\n" << *before;
        EXPECT_GE(office_read::count(*after, name), 1u) << name << "\n" << save;
    }
}

// A picture linked by an INCLUDEPICTURE field and stored nowhere in the file (\d):
// LibreOffice reads the linked picture from the save as from the original.
TEST(RtfRoundTrip, LinkedPicturesAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    // A 1 x 1 red PNG.
    const kavrin_core::document::Bytes bytes = rtf::decode_hex(
        "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415478"
        "9c63f8cfc000000301010018dd8db00000000049454e44ae426082");
    const std::string png(bytes.begin(), bytes.end());
    const std::filesystem::path picture = dir.write("qizil.png", png);
    const std::string source =
        std::string(kHead) +
        R"(\pard\plain Oldin {\field\fldedit{\*\fldinst { INCLUDEPICTURE ")" + picture.string() +
        R"(" \\* MERGEFORMAT \\d }}{\fldrslt }} keyin\par })";
    const std::string save = saved(source);
    auto before = office_read::converted(dir.write("source.rtf", source), "fodt", dir.path());
    auto after = office_read::converted(dir.write("saved.rtf", save), "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    ASSERT_EQ(office_read::count(*before, "<draw:image"), 1u) << *before;
    EXPECT_EQ(office_read::count(*after, "<draw:image"), 1u) << save;
    EXPECT_NE(after->find("keyin"), std::string::npos) << *after;
}

// A list whose first level starts at 5, with a bullet level inside it: the items
// keep their numbers through a save.
TEST(RtfRoundTrip, AListLevelKeepsItsStartNumber) {
    const std::string source =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}{\f1 Symbol;}})"
        R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat5{\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720})"
        R"({\listlevel\levelnfc23\levelstartat1{\leveltext\'01\u8226 ?;}{\levelnumbers;}\fi-360\li1440}\listid7}})"
        R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}})"
        "\n\\pard\\ls1\\ilvl0\\fi-360\\li720 Beshinchi\\par\n\\pard\\ls1\\ilvl1\\fi-360\\li1440 Ichki\\par\n"
        "\\pard\\ls1\\ilvl0\\fi-360\\li720 Oltinchi\\par\n}";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const std::string save = saved(source);
    auto again = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(save.data()), save.size()));
    ASSERT_TRUE(again) << again.error().display();
    for (const auto* d : {&*doc, &*again}) {
        ASSERT_EQ(d->blocks.size(), 3u);
        const auto& first = std::get<kavrin_core::document::Paragraph>(d->blocks[0]).format.list;
        const auto& inner = std::get<kavrin_core::document::Paragraph>(d->blocks[1]).format.list;
        ASSERT_TRUE(first && inner);
        EXPECT_EQ(first->start, 5u) << save;
        EXPECT_EQ(inner->kind, kavrin_core::document::ListKind::Bullet);
    }

    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    auto text = office_read::converted(dir.write("saved.rtf", save), "txt:Text (encoded):UTF8", dir.path());
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("5. Beshinchi"), std::string::npos) << *text;
    EXPECT_NE(text->find("6. Oltinchi"), std::string::npos) << *text;
}

// Lists as Word writes them: the indents in the list table and again on each
// paragraph (\li, \fi, \lin, a \tx tab at the text), one list stepping 1.25 cm a
// level, one with every level at 1.25 cm, one with labels hanging 1/3 inch as in
// LibreOffice's RTF of pandoc's DOCX, one item in a table cell, and one in a style
// of its own set nearer the margin than its level, as LibreOffice writes a list in
// a quotation. LibreOffice sets each item's text where it set it in the original.
TEST(RtfRoundTrip, ListIndentsAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    auto list = [](int id, bool stepped, int first = -357) {
        std::string levels;
        for (int l = 0; l < 9; ++l)
            levels += fmt::format(
                R"({{\listlevel\levelnfc23\leveljc0\levelstartat1\levelfollow0{{\leveltext\leveltemplateid{} \'01\u-3913 ?;}}{{\levelnumbers;}}\f1\fi{}\li{}}})",
                id * 10 + l, first, stepped ? 709 * (l + 1) : 709);
        return fmt::format(R"({{\list\listtemplateid{}{}\listid{}}})", id, levels, id);
    };
    auto item = [](std::string_view word, int ls, int level, int left, bool cell, int first = -357) {
        return fmt::format(
            R"(\pard\plain \ql \fi{7}\li{0}\ri0\widctlpar{1}\jclisttab\tx{0}\wrapdefault\ls{2}\ilvl{3}\adjustright\rin0\lin{0}\itap{4} )"
            R"({{\listtext\pard\plain \f1 \'b7\tab}}{5} oddiy matn{6})"
            "\n",
            left, cell ? "\\intbl" : "", ls, level, cell ? 1 : 0, word, cell ? "\\cell" : "\\par", first);
    };
    const std::string source =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1\fnil\fcharset2 Symbol;}})"
        R"({\stylesheet{\s0\snext0\f0\fs24 Normal;}{\s35\sbasedon0\snext35\loch\sb86\sa86 Text Body;}})"
        "\n{\\*\\listtable" + list(1, true) + list(2, false) + list(3, true, -480) + list(4, true) + "}" +
        R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}{\listoverride\listid2\listoverridecount0\ls2})"
        R"({\listoverride\listid3\listoverridecount0\ls3}{\listoverride\listid4\listoverridecount0\ls4}})"
        "\n" + item("Birinchi", 1, 0, 709, false) + item("Ikkinchi", 1, 1, 1418, false) + item("Uchinchi", 1, 2, 2127, false) +
        item("Tekis", 2, 0, 709, false) + item("Tekisroq", 2, 1, 709, false) + item("Eng", 2, 2, 709, false) +
        R"(\pard\plain Oraliq\par)" + item("Osilgan", 3, 0, 720, false, -480) + item("Osilganroq", 3, 1, 1440, false, -480) +
        R"(\pard\plain \s35\li720 Iqtibos\par)"
        R"(\pard\plain \s35\loch\sb86\sa86{\listtext\pard\plain \u8226\'95\tab}\ilvl0\ls4 \li709\ri0\lin709\rin0\fi-357\ql\li720\ri0\lin720\rin0\fi0\sb0\sa0 Iqtibosda ro'yxat\par)"
        "\n" +
        R"(\trowd\cellx4000\cellx8000)" + item("Katakda", 1, 1, 1418, true) +
        R"(\pard\plain\intbl Yonida\cell\row\pard Keyin\par })";
    kavrin_test::TempDir dir;
    const std::string save = saved(source);
    auto before = office_read::layout(dir.write("source.rtf", source), dir.path());
    auto after = office_read::layout(dir.write("saved.rtf", save), dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    for (const char* word : {"Birinchi", "Ikkinchi", "Uchinchi", "Tekis", "Tekisroq", "Eng", "Osilgan", "Osilganroq", "Iqtibosda", "Katakda"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), is = after->find(word);
        ASSERT_TRUE(was && is) << save;
        EXPECT_NEAR(is->x, was->x, 0.6) << save;
    }
}

// LibreOffice's RTF of a bulleted list three levels deep, a numbered one two levels
// deep, and after a paragraph another numbered list: LibreOffice labels every item
// of the save as it labelled the original (bullets below the first level too, the
// second numbered list from 1 again).
TEST(RtfRoundTrip, ListLabelsAreKept) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    auto list = [](int id, bool numbered) {
        std::string levels;
        for (int l = 0; l < 9; ++l) {
            levels += numbered ? fmt::format(R"({{\listlevel\levelnfc0\leveljc0\levelstartat1\levelfollow0{{\leveltext \'02\'{:02x}.;}}{{\levelnumbers\'01;}}\fi-283\li{}}})" "\n", l, 709 * (l + 1))
                               : fmt::format(R"({{\listlevel\levelnfc23\leveljc0\levelstartat1\levelfollow0{{\leveltext \'01\u8226 ?;}}{{\levelnumbers;}}\f1\fi-283\li{}}})" "\n", 709 * (l + 1));
        }
        return fmt::format(R"({{\list\listtemplateid{}{}\listid{}}})", id, levels, id);
    };
    auto item = [](std::string_view text, int ls, int level, std::string_view label) {
        const int left = 709 * (level + 1);
        return fmt::format(
            R"(\pard\plain \s18\loch\sl276\slmult1\sb0\sa140{{\listtext\pard\plain {}\tab}}\ilvl{}\ls{} \li0\ri0\lin0\rin0\fi-283\ql\tx{}\li{}\ri0\lin{}\rin0\fi-283\sb0\sa0\ltrpar{{\loch)"
            "\n{}}}\n\\par ",
            label, level, ls, left, left, left, text);
    };
    const std::string bullet = R"(\u8226\'95)";
    const std::string source =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;}{\f1\fnil\fprq2\fcharset2 OpenSymbol;}})"
        "\n{\\stylesheet{\\s0\\snext0 Normal;}{\\s18\\sbasedon0\\snext18\\sb0\\sa140 Text Body;}}\n{\\*\\listtable" +
        list(1, false) + list(2, true) + list(3, true) + "}" +
        R"({\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}{\listoverride\listid2\listoverridecount0\ls2}{\listoverride\listid3\listoverridecount0\ls3}})"
        "\n\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\n" +
        item("Olma", 1, 0, bullet) + item("Nok", 1, 1, bullet) + item("Uzum", 1, 2, bullet) + item("Anor", 1, 1, bullet) +
        item("Birinchi", 2, 0, "1.") + item("Ichki", 2, 1, "1.") + item("Ikkinchi", 2, 0, "2.") +
        R"(\pard\plain \s18 Oraliq matn\par )" + item("Yana", 3, 0, "1.") + item("Yana ikki", 3, 0, "2.") + "}";
    kavrin_test::TempDir dir;
    const std::string save = saved(source);
    dir.write("source.rtf", source);
    dir.write("saved.rtf", save);
    // The text LibreOffice lays out, labels and all (the indent its text export
    // gives a list item aside).
    auto lines = [&](const std::string& name) {
        auto text = office_read::text_lines(dir / name, dir.path());
        EXPECT_TRUE(text) << text.error();
        return text ? *text : std::vector<std::string>{};
    };
    const std::vector<std::string> before = lines("source.rtf");
    ASSERT_NE(std::ranges::find(before, "1. Yana"), before.end()) << "the fixture's second list does not restart";
    EXPECT_EQ(lines("saved.rtf"), before) << save;
}

namespace {

// The text a bookmark of a flat ODT marks: what stands between its start and end,
// tags left out; absent when LibreOffice read no such bookmark.
std::optional<std::string> marked(const std::string& fodt, std::string_view name) {
    const auto start = fodt.find(fmt::format("<text:bookmark-start text:name=\"{}\"/>", name));
    const auto end = fodt.find(fmt::format("<text:bookmark-end text:name=\"{}\"/>", name));
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    std::string text;
    for (std::size_t i = fodt.find('>', start) + 1; i < end; ++i) {
        if (fodt[i] == '<') i = fodt.find('>', i);
        else text += fodt[i];
    }
    return text;
}

}  // namespace

// Bookmarks as LibreOffice writes them round a word in the middle of a paragraph and
// round its end: LibreOffice reads each round the same text from the save. Once the
// paragraph's text is edited, the bookmark covers the paragraph.
TEST(RtfRoundTrip, BookmarksInsideTextKeepTheirPlace) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    kavrin_test::TempDir dir;
    const std::string source =
        std::string(kHead) +
        R"(\pard\plain \ql{\loch Oddiy {\*\bkmkstart Orta}so'z{\*\bkmkend Orta} va {\b qalin {\*\bkmkstart Oxir}oxiri}{\*\bkmkend Oxir}}\par })";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    auto write = [](const kavrin_core::document::Document& d) {
        const kavrin_core::document::Bytes bytes = rtf::write(d);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string save = write(*doc);
    auto before = office_read::converted(dir.write("source.rtf", source), "fodt", dir.path());
    auto after = office_read::converted(dir.write("saved.rtf", save), "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    ASSERT_EQ(marked(*before, "Orta"), "so&apos;z") << *before;
    for (const char* name : {"Orta", "Oxir"}) EXPECT_EQ(marked(*after, name), marked(*before, name)) << name << "\n" << save;

    auto& paragraph = std::get<kavrin_core::document::Paragraph>(doc->blocks.at(0));
    paragraph.runs.front().text = "Tahrirlangan ";
    auto edited = office_read::converted(dir.write("edited.rtf", write(*doc)), "fodt", dir.path());
    ASSERT_TRUE(edited) << edited.error();
    const std::optional<std::string> whole = marked(*edited, "Orta");
    ASSERT_TRUE(whole) << write(*doc);
    EXPECT_NE(whole->find("Tahrirlangan"), std::string::npos) << *whole;
}

// Lists made here, without indents of their own, saved as RTF: LibreOffice sets each level's
// text half an inch further in, the first level's half an inch in from the margin (its
// label inside the margin, not left of it), as it does in a list of its own making.
TEST(RtfRoundTrip, ListsWithoutIndentsStepInByLevel) {
    if (!office_read::available()) GTEST_SKIP() << "needs LibreOffice and pdftotext";
    using namespace kavrin_core::document;
    Document d;
    d.blocks.push_back(Paragraph::plain("Oddiy"));
    const char* words[2][3] = {{"Nuqta", "Ichkari", "Chuqur"}, {"Birinchi", "Ikkinchi", "Uchinchi"}};
    for (const ListKind kind : {ListKind::Bullet, ListKind::Numbered})
        for (std::uint8_t level = 0; level < 3; ++level) {
            Paragraph p = Paragraph::plain(words[kind == ListKind::Numbered][level]);
            p.format.list = ListItem{kind, level};
            d.blocks.push_back(std::move(p));
        }
    const Bytes written = rtf::write(d);
    kavrin_test::TempDir dir;
    auto laid = office_read::layout(dir.write("list.rtf", std::string(written.begin(), written.end())), dir.path());
    ASSERT_TRUE(laid) << laid.error();
    const auto margin = laid->find("Oddiy");
    ASSERT_TRUE(margin);
    for (const auto& kind : words)
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(kind[level]);
            const auto w = laid->find(kind[level]);
            ASSERT_TRUE(w);
            EXPECT_NEAR(w->x - margin->x, 36.0 * (level + 1), 1.0);
        }
    // Lists of first-level items only: the levels no item uses keep that step in the list
    // table, as LibreOffice reads it (half an inch a level), for an item moved down later.
    Document flat;
    for (const ListKind kind : {ListKind::Bullet, ListKind::Numbered}) {
        Paragraph p = Paragraph::plain(kind == ListKind::Bullet ? "Nuqta" : "Raqam");
        p.format.list = ListItem{kind, 0};
        flat.blocks.push_back(std::move(p));
    }
    const Bytes flat_rtf = rtf::write(flat);
    auto fodt = office_read::converted(dir.write("flat.rtf", std::string(flat_rtf.begin(), flat_rtf.end())), "fodt",
                                       dir.path());
    ASSERT_TRUE(fodt) << fodt.error();
    const std::regex style(R"re(<text:list-style style:name="([^"]*)"[\s\S]*?</text:list-style>)re");
    const std::regex level(R"re(text:level="(\d+)"[^>]*>[\s\S]*?fo:margin-left="([\d.]+)in")re");
    std::size_t styles = 0;
    for (std::sregex_iterator it(fodt->begin(), fodt->end(), style), end; it != end; ++it, ++styles) {
        const std::string block = it->str();
        std::size_t levels = 0;
        for (std::sregex_iterator l(block.begin(), block.end(), level); l != end; ++l) {
            const int n = std::stoi((*l)[1].str());
            if (n > 9) continue;  // LibreOffice's tenth level, which RTF has not
            SCOPED_TRACE((*it)[1].str() + " level " + (*l)[1].str());
            EXPECT_NEAR(std::stod((*l)[2].str()), 0.5 * n, 0.01);
            ++levels;
        }
        EXPECT_EQ(levels, 9u);
    }
    EXPECT_EQ(styles, 2u);
}
