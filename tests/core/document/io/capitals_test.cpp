// Capitals and small capitals as each format marks them, directly and through
// character and paragraph styles: read into the runs' formatting with the
// letters left as typed, and written back by a save in the same format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"

namespace {

using namespace kavrin_core::document;
using metrics::Capitals;

// Each of the four builders gives the same seven texts in the same order, because the test
// compares them all with one list. A paragraph added to one has to be added to the others and to
// that list.
Bytes docx_bytes() {
    docx_fixture::Spec spec;
    // Takes the paragraph properties, the run properties and the text. An empty argument leaves an
    // empty properties element, which has to read as no formatting.
    auto p = [](std::string_view ppr, std::string_view rpr, std::string_view text) {
        return fmt::format(R"(<w:p><w:pPr>{}</w:pPr><w:r><w:rPr>{}</w:rPr><w:t>{}</w:t></w:r></w:p>)", ppr, rpr, text);
    };
    // Two cases set direct formatting against a style: "turned off" has a character style with
    // caps and a direct value of 0, which wins, and "caps over small" has direct caps on a
    // paragraph whose style asks for small caps.
    spec.body = p("", "<w:caps/>", "direct caps") + p("", "<w:smallCaps/>", "direct small") +
                p("", R"(<w:rStyle w:val="Shout"/>)", "character style") +
                p("", R"(<w:rStyle w:val="Shout"/><w:caps w:val="0"/>)", "turned off") +
                p(R"(<w:pStyle w:val="Quiet"/>)", "", "paragraph style") +
                p(R"(<w:pStyle w:val="Quiet"/>)", R"(<w:caps/>)", "caps over small") + p("", "", "plain");
    // The styles part is found through this relationship. Its target is relative to the word
    // folder, while the key in spec.parts is the full path.
    spec.rels = {{"rId1", "styles", "styles.xml"}};
    spec.parts["word/styles.xml"] = docx_fixture::part_xml(
        "styles",
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="character" w:styleId="Shout"><w:name w:val="Shout"/><w:rPr><w:caps/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Quiet"><w:name w:val="Quiet"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:smallCaps/></w:rPr></w:style>)");
    return docx_fixture::package_of(spec);
}

Bytes odt_bytes() {
    odt_fixture::Spec spec;
    // Direct formatting in ODF is an automatic style, so T1 to T3 stand for what DOCX writes in
    // the run itself. The named styles, Shout and Quiet, go into the other list.
    spec.automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:text-transform="uppercase"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties fo:font-variant="small-caps"/></style:style>)"
        R"(<style:style style:name="T3" style:family="text"><style:text-properties fo:text-transform="none"/></style:style>)";
    spec.styles =
        R"(<style:style style:name="Shout" style:family="text"><style:text-properties fo:text-transform="uppercase"/></style:style>)"
        R"(<style:style style:name="Quiet" style:family="paragraph"><style:text-properties fo:font-variant="small-caps"/></style:style>)";
    // "turned off" puts the T3 span inside the Shout span, so the inner "none" has to beat the
    // outer uppercase. In "caps over small" two different properties are in force at once,
    // small-caps from the paragraph and uppercase from the span, and full capitals are expected.
    spec.body = R"(<text:p><text:span text:style-name="T1">direct caps</text:span></text:p>)"
                R"(<text:p><text:span text:style-name="T2">direct small</text:span></text:p>)"
                R"(<text:p><text:span text:style-name="Shout">character style</text:span></text:p>)"
                R"(<text:p><text:span text:style-name="Shout"><text:span text:style-name="T3">turned off</text:span></text:span></text:p>)"
                R"(<text:p text:style-name="Quiet">paragraph style</text:p>)"
                R"(<text:p text:style-name="Quiet"><text:span text:style-name="T1">caps over small</text:span></text:p>)"
                R"(<text:p>plain</text:p>)";
    return odt_fixture::package_of(spec);
}

// No style sheet here: the texts that speak of styles are marked directly, and only keep the list
// the same as for the other formats. The braces end each marking, and the space after a control
// word is its delimiter, not part of the text.
Bytes rtf_bytes() {
    return kavrin_test::bytes_of(
        "{\\rtf1\\ansi {\\caps direct caps}\\par {\\scaps direct small}\\par {\\caps character style}\\par"
        " {\\caps\\caps0 turned off}\\par {\\scaps paragraph style}\\par {\\scaps\\caps caps over small}\\par plain\\par}");
}

// Inline CSS stands in for styles here too. One declaration has a space after its colon, which
// must read the same as those without.
Bytes html_bytes() {
    return kavrin_test::bytes_of(
        R"(<html><body><p><span style="text-transform:uppercase">direct caps</span></p>)"
        R"(<p><span style="font-variant:small-caps">direct small</span></p>)"
        R"(<p><span style="text-transform: uppercase">character style</span></p>)"
        R"(<p><span style="text-transform:none">turned off</span></p>)"
        R"(<p><span style="font-variant:small-caps">paragraph style</span></p>)"
        R"(<p><span style="text-transform:uppercase;font-variant:small-caps">caps over small</span></p>)"
        R"(<p>plain</p></body></html>)");
}

// The capitals of each paragraph's first run, with its text.
std::vector<std::pair<std::string, Capitals>> capitals_of(const Document& d) {
    std::vector<std::pair<std::string, Capitals>> out;
    for (const Block& b : d.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        // Blocks that are no paragraph and paragraphs without runs are passed over; front() needs
        // at least one run.
        if (!p || p->runs.empty()) continue;
        // The text is taken as stored, so a reader that turned the letters themselves into
        // capitals would fail the comparison even with the right value beside it.
        out.emplace_back(p->text(), metrics::capitals(p->format, p->runs.front().style));
    }
    return out;
}

}  // namespace

// The saved file is judged by reading it again, not by its bytes, so a writer may mark the same
// capitals in another way. The second comparison catches a mark that was read but not written.
TEST(Capitals, ReadersSetThemAndSavesKeepThem) {
    const std::vector<std::pair<std::string, Capitals>> want = {
        {"direct caps", Capitals::All},          {"direct small", Capitals::Small},
        {"character style", Capitals::All},      {"turned off", Capitals::None},
        {"paragraph style", Capitals::Small},    {"caps over small", Capitals::All},
        {"plain", Capitals::None},
    };
    struct Case {
        DocFormat format;
        Bytes bytes;
    };
    for (const Case& c : {Case{DocFormat::Docx, docx_bytes()}, Case{DocFormat::Odt, odt_bytes()},
                          Case{DocFormat::Rtf, rtf_bytes()}, Case{DocFormat::Html, html_bytes()}}) {
        SCOPED_TRACE(std::string(extension(c.format)));
        auto doc = read(c.bytes, c.format);
        // An ASSERT ends the whole test, so the formats after a failed one are not tried. It has
        // to stop here because the next line dereferences the result.
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(capitals_of(*doc), want);
        auto saved = write(*doc, c.format);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, c.format);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(capitals_of(*again), want) << "after a save";
    }
}

// A character scale (percent of the glyphs' width) read from each format's mark
// and written back; a value out of range scales nothing.
TEST(CharacterScale, ReadersSetItAndSavesKeepIt) {
    auto docx = [] {
        docx_fixture::Spec spec;
        for (const char* value : {"150", "66", "900"})
            spec.body += fmt::format(R"(<w:p><w:r><w:rPr><w:w w:val="{}"/></w:rPr><w:t>wide</w:t></w:r></w:p>)", value);
        spec.body += "<w:p><w:r><w:t>plain</w:t></w:r></w:p>";
        return docx_fixture::package_of(spec);
    };
    auto odt = [] {
        odt_fixture::Spec spec;
        for (const char* value : {"150%", "66%", "900%"}) {
            // The length of the styles written so far serves as a number. The text grows with each
            // turn, so no two names are alike; the first is T0.
            const std::string name = fmt::format("T{}", spec.automatic.size());
            spec.automatic += fmt::format(R"(<style:style style:name="{}" style:family="text">)"
                                          R"(<style:text-properties style:text-scale="{}"/></style:style>)",
                                          name, value);
            spec.body += fmt::format(R"(<text:p><text:span text:style-name="{}">wide</text:span></text:p>)", name);
        }
        spec.body += "<text:p>plain</text:p>";
        return odt_fixture::package_of(spec);
    };
    const Bytes rtf = kavrin_test::bytes_of(
        "{\\rtf1\\ansi {\\charscalex150 wide}\\par {\\charscalex66 wide}\\par {\\charscalex900 wide}\\par plain\\par}");
    // 150 gives 1.5 and 66 gives 0.66; 900 is out of range and counts as 1, like the run with no
    // mark. The vectors are compared exactly, with no tolerance, so the reader's value for 66
    // percent must be the very float 0.66f.
    const std::vector<float> want = {1.5f, 0.66f, 1.0f, 1.0f};
    struct Case {
        DocFormat format;
        Bytes bytes;
    };
    // HTML is not among the formats of this test.
    for (const Case& c : {Case{DocFormat::Docx, docx()}, Case{DocFormat::Odt, odt()}, Case{DocFormat::Rtf, rtf}}) {
        SCOPED_TRACE(std::string(extension(c.format)));
        auto scales = [](const Document& d) {
            std::vector<float> out;
            for (const Block& b : d.blocks)
                if (const auto* p = std::get_if<Paragraph>(&b); p && !p->runs.empty())
                    out.push_back(metrics::width_scale(p->runs.front().style));
            return out;
        };
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(scales(*doc), want);
        auto saved = write(*doc, c.format);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, c.format);
        ASSERT_TRUE(again) << again.error().display();
        // The 900 must still count as 1 here, whatever the save wrote for it.
        EXPECT_EQ(scales(*again), want) << "after a save";
    }
}

// The language a file marks a run with, which its capitals follow, read from
// DOCX and ODT and still there after a save.
TEST(RunLanguage, ReadFromTheFileAndKeptBySaves) {
    // DOCX holds the language as one tag, ODT as a language and a country in two attributes. Both
    // must read as "tr-TR", so the ODT reader has to join the two with a hyphen.
    docx_fixture::Spec docx;
    docx.body = R"(<w:p><w:r><w:rPr><w:caps/><w:lang w:val="tr-TR"/></w:rPr><w:t>istanbul</w:t></w:r></w:p>)"
                R"(<w:p><w:r><w:t>plain</w:t></w:r></w:p>)";
    odt_fixture::Spec odt;
    odt.automatic = R"(<style:style style:name="T1" style:family="text"><style:text-properties )"
                    R"(fo:text-transform="uppercase" fo:language="tr" fo:country="TR"/></style:style>)";
    odt.body = R"(<text:p><text:span text:style-name="T1">istanbul</text:span></text:p><text:p>plain</text:p>)";
    struct Case {
        DocFormat format;
        Bytes bytes;
    };
    for (const Case& c : {Case{DocFormat::Docx, docx_fixture::package_of(docx)},
                          Case{DocFormat::Odt, odt_fixture::package_of(odt)}}) {
        SCOPED_TRACE(std::string(extension(c.format)));
        auto languages = [](const Document& d) {
            std::vector<std::string> out;
            for (const Block& b : d.blocks)
                if (const auto* p = std::get_if<Paragraph>(&b); p && !p->runs.empty()) {
                    // A run with no language adds an empty string, so the list keeps one entry for
                    // each paragraph that has runs, and "plain" shows that no language leaks over
                    // from the run before it.
                    const auto& language = p->runs.front().style->language;
                    out.push_back(language ? std::string(language->view()) : std::string());
                }
            return out;
        };
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        // Only the tag is compared, not the capitals that would follow from it.
        EXPECT_EQ(languages(*doc), (std::vector<std::string>{"tr-TR", ""}));
        auto saved = write(*doc, c.format);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, c.format);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(languages(*again), (std::vector<std::string>{"tr-TR", ""})) << "after a save";
    }
}
