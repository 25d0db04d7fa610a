// Text the model keeps for an object it does not represent (a text box, a
// shape, a reference field) is text of the document: counted and written out.
#include <gtest/gtest.h>

#include "core/document/edit/stats.h"
#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/io/texts.h"
#include "tests/core/document/odt/fixture.h"

using namespace kavrin_core::document;
using io_texts::count;

namespace {

std::string txt(const Document& doc) {
    auto bytes = write(doc, DocFormat::Text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A DrawingML text box with its VML copy for older readers, as Word writes it.
std::string text_box(std::string_view words) {
    const std::string content = fmt::format(R"(<w:txbxContent><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:txbxContent>)", words);
    return fmt::format(
        R"(<w:r><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
        R"(<mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><a:graphic><a:graphicData>)"
        R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:txbx>{0}</wps:txbx></wps:wsp>)"
        R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>)"
        R"(<mc:Fallback><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox>{0}</v:textbox></v:shape></w:pict></mc:Fallback>)"
        R"(</mc:AlternateContent></w:r>)",
        content);
}

}  // namespace

TEST(ObjectText, TextBoxWordsAreCountedAndWrittenOnce) {
    auto doc = docx_fixture::read_body(
        "<w:p>" + text_box("Birinchi quti ichidagi matn") + "</w:p>" +
        R"(<w:p><w:r><w:t xml:space="preserve">Oddiy </w:t></w:r><w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent>)"
        R"(<w:p><w:r><w:t>Eski quti</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(edit::stats(doc->plain_text()).words, 7u);
    const std::string out = txt(*doc);
    EXPECT_EQ(count(out, "Birinchi quti ichidagi matn"), 1u) << out;
    EXPECT_EQ(count(out, "Eski quti"), 1u) << out;
    EXPECT_NE(out.find("Oddiy"), std::string::npos);

    // Frames side by side (LibreOffice puts each line of an imported PDF in one)
    // and a box after a sentence keep their words apart.
    auto frames = docx_fixture::read_body("<w:p><w:r><w:t>Gap.</w:t></w:r>" + text_box("Birinchi satr.") +
                                          text_box("Ikkinchi satr") + "</w:p>");
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->plain_text(), "Gap. Birinchi satr. Ikkinchi satr");
    EXPECT_EQ(edit::stats(frames->plain_text()).words, 5u);
    EXPECT_NE(txt(*frames).find("Gap. Birinchi satr. Ikkinchi satr"), std::string::npos);
}

TEST(ObjectText, OdtReferenceFieldsGiveTheirCurrentResult) {
    auto doc = odt_fixture::read_body(
        R"(<text:p>A reference to <text:bookmark-ref text:reference-format="text" text:ref-name="b">Some text</text:bookmark-ref>, )"
        R"(<text:reference-ref text:reference-format="text" text:ref-name="r">A list item</text:reference-ref> and )"
        R"(<text:chapter text:display="name" text:outline-level="1">A header</text:chapter>.</text:p>)");
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->plain_text(), "A reference to Some text, A list item and A header.");
    EXPECT_EQ(edit::stats(doc->plain_text()).words, 11u);
    EXPECT_NE(txt(*doc).find("A reference to Some text, A list item and A header."), std::string::npos);
}
