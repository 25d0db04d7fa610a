// The editor's pages against the PDF export's for documents whose styles, faces
// and line rules set the pages: the same page count, LibreOffice's, in both.
#include <gtest/gtest.h>

#include "app/text/freetype_metrics.h"
#include "core/document/pdf_export/layout.h"
#include "tests/app/editor/rich_harness.h"
#include "tests/core/document/pdf_export/file_fixtures.h"

namespace {

namespace doc = kavrin_core::document;
namespace pdf_export = kavrin_core::document::pdf_export;
using namespace file_fixtures;

std::size_t exported_pages(const doc::Document& d) {
    pdf_export::Layout layout(
        pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
        d.section.page);
    return std::move(layout).run().pages.size();
}

std::size_t editor_pages(doc::Document d) {
    kavrin_test::Harness h(std::move(d));
    // The installed faces measured as on screen, not the test font.
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    return h.editor.page_count();
}

TEST(PagerAgainstExport, SamePagesAsTheExportAndLibreOffice) {
    struct Case {
        const char* name;
        doc::Document document;
        std::size_t pages;  // LibreOffice's
    };
    for (Case& c : std::vector<Case>{
             {"docx theme font", theme_document(), 7},
             {"docx styles", styled_document(), 5},
             {"docx 1.15", line_rule_document(R"(w:line="276" w:lineRule="auto")"), 3},
             {"docx 1.5", line_rule_document(R"(w:line="360" w:lineRule="auto")"), 4},
             {"docx exact", line_rule_document(R"(w:line="400" w:lineRule="exact")"), 4},
             {"odt default style", odt_default_document(), 7},
             {"odt named styles", odt_named_document(), 7},
             {"docx borderless table", borderless_table_document(), 3},
             {"docx table nested in a cell", nested_table_document(), 2},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        EXPECT_EQ(exported_pages(c.document), c.pages);
        EXPECT_EQ(editor_pages(std::move(c.document)), c.pages);
    }
}

}  // namespace
