// A package with sections and a heading that restarts the outline numbering,
// saved back unchanged and after typing into a section, as LibreOffice reads it.
#include <gtest/gtest.h>

#include <regex>

#include "core/document/odt/odt.h"
#include "core/document/odt/writer.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/office_read.h"
#include "tests/support/temp_dir.h"

using namespace odt_fixture;

namespace {

Spec sectioned() {
    Spec s;
    s.styles = R"(<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="A" )"
               R"(style:num-suffix="."/></text:outline-style>)";
    s.automatic = R"(<style:style style:name="Sect1" style:family="section"><style:section-properties )"
                  R"(fo:background-color="#ffff00"><style:columns fo:column-count="2" fo:column-gap="0.5cm"/>)"
                  R"(</style:section-properties></style:style>)";
    s.body = R"(<text:h text:outline-level="1">Birinchi</text:h>)"
             R"(<text:section text:style-name="Sect1" text:name="Bolim1"><text:p>Ichida bir</text:p><text:p>Ichida ikki</text:p>)"
             R"(<text:section text:name="Ichki"><text:p>Chuqur</text:p></text:section></text:section>)"
             R"(<text:h text:outline-level="1" text:restart-numbering="true" text:start-value="5">Ikkinchi</text:h>)"
             R"(<text:section text:name="Bolim2" text:protected="true"><text:p>Himoyalangan</text:p></text:section>)"
             R"(<text:h text:outline-level="1">Uchinchi</text:h>)";
    return s;
}

// The sections LibreOffice reads, by name with their attributes, in document order, and the text
// it gives the headings (numbers included).
struct Reading {
    std::string sections;
    std::string text;
};

Reading reading(const kavrin_test::TempDir& dir, const std::filesystem::path& file) {
    Reading out;
    auto fodt = office_read::converted(file, "fodt", dir.path());
    auto text = office_read::converted(file, "txt:Text (encoded):UTF8", dir.path());
    if (!fodt || !text) {
        ADD_FAILURE() << (fodt ? text.error() : fodt.error());
        return out;
    }
    const std::regex section(R"(<text:section [^>]*>)");
    for (std::sregex_iterator it(fodt->begin(), fodt->end(), section), end; it != end; ++it) out.sections += it->str();
    out.text = *text;
    return out;
}

}  // namespace

TEST(OdtSavedSections, SectionsAndANumberingRestartSurviveASave) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    // The package as LibreOffice writes it.
    const auto flat = dir.write("source.fodt", flat_of(sectioned()));
    std::filesystem::create_directories(dir / "odt");
    auto made = kavrin_test::soffice_convert(flat, "odt", dir / "odt", dir / "profile");
    ASSERT_TRUE(made) << made.error();
    const auto original = *made;
    const Bytes source = kavrin_test::read_bytes(original);
    const Reading before = reading(dir, original);
    ASSERT_EQ(office_read::count(before.sections, "<text:section "), 3u) << before.sections;
    ASSERT_NE(before.text.find("E. Ikkinchi"), std::string::npos) << before.text;

    auto doc = read_bytes(source);
    ASSERT_TRUE(doc) << doc.error().display();
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into a section" : "unchanged");
        Document edited = *doc;
        if (typed) {
            for (Block& b : edited.blocks)
                if (auto* p = std::get_if<Paragraph>(&b); p && p->text() == "Ichida bir") p->runs[0].text = "Ichida yangi";
        }
        auto written = odt::write(edited);
        ASSERT_TRUE(written) << written.error().display();
        const auto saved = dir.write(typed ? "typed.odt" : "saved.odt", std::string(written->begin(), written->end()));
        const Reading after = reading(dir, saved);
        EXPECT_EQ(after.sections, before.sections);
        EXPECT_NE(after.text.find("E. Ikkinchi"), std::string::npos) << after.text;
        EXPECT_NE(after.text.find("F. Uchinchi"), std::string::npos) << after.text;
        if (typed) EXPECT_NE(after.text.find("Ichida yangi"), std::string::npos);
    }
}
