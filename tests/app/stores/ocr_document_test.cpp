/*
 * Checks the text of a document that is recognised page by page: pages arrive from OCR or from a
 * text layer, get edited or replaced as a whole, and can be taken back one step. A page holds its
 * current text, the text as it was recognised and the text as last saved, and the unsaved state
 * follows from comparing the first with the last. replace_texts takes the snapshot that undo uses
 * up, and a page arriving later discards it. The cases run as closures that build their own
 * document, so none depends on another.
 */
#include "app/stores/ocr_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kavrin_desktop::ocr_document {
namespace {

using kavrin_core::ocr::OcrPage;
using kavrin_core::ocr::OcrWord;
using Texts = std::vector<std::string>;
using Indexes = std::vector<std::size_t>;

OcrPage recognised(std::string text) {
    // The first letter is copied before the text is moved into the page below; the other way round
    // it would read a moved-from string. The fixed box and confidence make two calls with the same
    // text compare equal.
    OcrWord word{text.substr(0, 1), 10, 20, 30, 40, 91.5f, 1, 2, 3};
    return OcrPage{std::move(text), {word}, {}, 88.0f};
}

// Three pages of OCR text, saved.
OcrDocument three_recognised() {
    OcrDocument doc(3);
    // Receiving sets the saved text too, so the new document starts without unsaved changes.
    for (std::size_t i = 0; i < 3; ++i) doc.receive(i, recognised("page " + std::to_string(i)));
    return doc;
}

TEST(OcrDocument, FillsEditsReplacesAndSettles) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    for (const Case& c : std::vector<Case>{
             {"clean text",
              [] {
                  OcrDocument doc(1);
                  // Form feeds go wherever they stand, which joins "A" and "b". Blanks at the end
                  // are cut, the no-break space included, while the leading line break and spaces
                  // stay. All three texts of the page get the cleaned form.
                  doc.receive_text_layer(0, "\n  A\fb\f \r\n\t\u00a0\f\n\f");
                  const DocumentPage& page = doc.pages()[0];
                  EXPECT_EQ(page.text, "\n  Ab");
                  EXPECT_EQ(page.recognized, "\n  Ab");
                  EXPECT_EQ(page.saved, "\n  Ab");
                  EXPECT_EQ(page.status, PageStatus::Done);
                  EXPECT_EQ(clean_text("\f\f \f"), "");
                  EXPECT_EQ(clean_text(" x"), " x");
              }},
             {"unsaved changes",
              [] {
                  OcrDocument doc = three_recognised();
                  EXPECT_FALSE(doc.has_unsaved_changes());
                  // pages() gives access to the stored pages, so an edit writes the text directly
                  // and no call reports it. The comparison with the saved text is what finds it.
                  doc.pages()[1].text += " edited";
                  EXPECT_TRUE(doc.has_unsaved_changes());
                  doc.mark_saved();
                  EXPECT_FALSE(doc.has_unsaved_changes());
                  EXPECT_EQ(doc.pages()[1].recognized, "page 1") << "the recognised text stays";
              }},
             {"replacement of the wrong length",
              [] {
                  OcrDocument doc = three_recognised();
                  // A list must have one text per page. Two or four texts for three pages are
                  // ignored and take no snapshot, so undo has nothing to do.
                  doc.replace_texts({"a", "b"});
                  doc.replace_texts({"a", "b", "c", "d"});
                  EXPECT_EQ(doc.texts(), (Texts{"page 0", "page 1", "page 2"}));
                  EXPECT_FALSE(doc.undo());
              }},
             {"replace then undo",
              [] {
                  OcrDocument doc = three_recognised();
                  doc.replace_texts({"a", "b", "c"});
                  EXPECT_EQ(doc.texts(), (Texts{"a", "b", "c"}));
                  EXPECT_EQ(doc.pages()[0].recognized, "page 0");
                  EXPECT_TRUE(doc.has_unsaved_changes());
                  EXPECT_TRUE(doc.undo());
                  EXPECT_EQ(doc.texts(), (Texts{"page 0", "page 1", "page 2"}));
                  // The restored texts equal the saved ones again, so the document counts as
                  // unchanged.
                  EXPECT_FALSE(doc.has_unsaved_changes());
                  EXPECT_FALSE(doc.undo()) << "one level only";
              }},
             {"a late page after a replacement",
              [] {
                  OcrDocument doc(3);
                  doc.receive(0, recognised("a"));
                  doc.receive(1, recognised("b"));
                  // Page 2 has not arrived yet, so its place in the list is an empty text.
                  doc.replace_texts({"A", "B", ""});
                  // Receiving the page drops the snapshot. An undo after this would put back the
                  // empty text of page 2 and lose "c".
                  doc.receive(2, recognised("c"));
                  EXPECT_FALSE(doc.undo());
                  EXPECT_EQ(doc.texts(), (Texts{"A", "B", "c"}));
              }},
             {"two replacements",
              [] {
                  OcrDocument doc = three_recognised();
                  doc.replace_texts({"a", "b", "c"});
                  // The second snapshot replaces the first, so undo leads back to a, b, c and the
                  // recognised texts can't be reached.
                  doc.replace_texts({"x", "y", "z"});
                  EXPECT_TRUE(doc.undo());
                  EXPECT_EQ(doc.texts(), (Texts{"a", "b", "c"}));
                  EXPECT_FALSE(doc.undo());
              }},
             {"full text",
              [] {
                  OcrDocument doc(4);
                  // Pages that are empty or blank are left out, the rest are joined by an empty
                  // line, and the outer spaces around "B" are gone.
                  doc.replace_texts({"A", "", "   ", " B "});
                  EXPECT_EQ(doc.full_text(), "A\n\nB");
                  EXPECT_TRUE(doc.has_text());
                  doc.replace_texts({"", "\u3000", "\n", " "});
                  // The ideographic space counts as blank here. texts() still returns the pages
                  // exactly as they were set.
                  EXPECT_FALSE(doc.has_text());
                  EXPECT_EQ(doc.texts(), (Texts{"", "\u3000", "\n", " "}));
              }},
             {"text layer and OCR pages",
              [] {
                  OcrDocument doc(2);
                  doc.fill(0, "layer");
                  doc.receive(1, recognised("ocr"));
                  // The list of layers exists when all pages have an OCR result. Page 0 came from
                  // a text layer, so there is none, although the document is complete.
                  EXPECT_EQ(doc.layers(), std::nullopt);
                  EXPECT_TRUE(doc.is_complete());
                  EXPECT_EQ(doc.done_count(), 2u);
                  EXPECT_EQ(doc.missing(), Indexes{});
                  EXPECT_EQ(doc.pages()[0].layer(), std::nullopt);
                  EXPECT_EQ(doc.pages()[1].layer(), recognised("ocr"));
                  // Recognising the text-layer page replaces its source.
                  doc.receive(0, recognised("now ocr\f"));
                  // The OCR result keeps its form feed, while the page's text is cleaned.
                  EXPECT_EQ(doc.layers(), (std::vector<OcrPage>{recognised("now ocr\f"), recognised("ocr")}));
                  EXPECT_EQ(doc.pages()[0].text, "now ocr");
                  // And filling it from its layer again drops the OCR result.
                  doc.fill(0, "layer");
                  EXPECT_EQ(doc.pages()[0].layer(), std::nullopt);
              }},
             {"the empty document",
              [] {
                  OcrDocument doc(0);
                  // Without pages the document isn't complete, though nothing is missing. layers()
                  // gives an empty list and not nullopt, since no page lacks a result.
                  EXPECT_FALSE(doc.is_complete());
                  EXPECT_FALSE(doc.has_text());
                  EXPECT_EQ(doc.full_text(), "");
                  EXPECT_EQ(doc.layers(), std::vector<OcrPage>{});
                  EXPECT_EQ(doc.missing(), Indexes{});
                  doc.replace_texts({});
                  EXPECT_TRUE(doc.undo()) << "an empty list is one text per page";
              }},
             {"settle after a cancelled run",
              [] {
                  OcrDocument doc(4);
                  doc.fill(3, "kept layer");
                  // Sets the state of a run in progress by hand for pages 0 to 2; page 3 is
                  // already done.
                  for (std::size_t i = 0; i < 3; ++i) doc.pages()[i].status = PageStatus::Running;
                  doc.receive(1, recognised("second"));
                  // Running pages count as missing too, so a cancelled run leaves 0 and 2 to be
                  // done again.
                  EXPECT_EQ(doc.missing(), (Indexes{0, 2}));
                  // Turns pages still marked as running back to pending and leaves finished ones
                  // alone.
                  doc.settle();
                  EXPECT_EQ(doc.pages()[0].status, PageStatus::Pending);
                  EXPECT_EQ(doc.pages()[1].status, PageStatus::Done);
                  EXPECT_EQ(doc.pages()[2].status, PageStatus::Pending);
                  EXPECT_EQ(doc.pages()[3].status, PageStatus::Done);
                  EXPECT_EQ(doc.done_count(), 2u);
                  EXPECT_FALSE(doc.is_complete());
              }},
             {"an index past the last page",
              [] {
                  OcrDocument doc = three_recognised();
                  doc.replace_texts({"a", "b", "c"});
                  // The three ways to fill a page ignore an index past the end. They must return
                  // before they drop the snapshot, or the undo below would fail.
                  doc.receive(3, recognised("late"));
                  doc.fill(7, "x");
                  doc.receive_text_layer(3, "y");
                  EXPECT_EQ(doc.texts(), (Texts{"a", "b", "c"}));
                  EXPECT_TRUE(doc.undo()) << "nothing was filled, so the snapshot stays";
              }},
         }) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(OcrDocument, ANewDocumentHasEveryPagePending) {
    OcrDocument doc(2);
    EXPECT_EQ(doc.pages().size(), 2u);
    for (const DocumentPage& page : doc.pages()) {
        EXPECT_EQ(page.status, PageStatus::Pending);
        EXPECT_FALSE(page.result);
        EXPECT_TRUE(page.text.empty() && page.recognized.empty() && page.saved.empty());
    }
    EXPECT_EQ(doc.missing(), (Indexes{0, 1}));
    EXPECT_EQ(doc.done_count(), 0u);
    EXPECT_EQ(doc.layers(), std::nullopt);
    EXPECT_FALSE(doc.snapshot());
    // Fixes the numbers behind the names, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(PageStatus::Pending), 0);
    EXPECT_EQ(static_cast<int>(PageStatus::Running), 1);
    EXPECT_EQ(static_cast<int>(PageStatus::Done), 2);
}

}  // namespace
}  // namespace kavrin_desktop::ocr_document
