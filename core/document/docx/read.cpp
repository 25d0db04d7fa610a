/*
 * Turns the bytes of a DOCX package into a Document. The package is opened, its parts are located
 * and the size of its stories is checked before the main part is parsed. One Reader then reads the
 * section extras first and the body blocks second, and the results are moved into the Document. A
 * step that fails ends the read with its error, so no partly filled Document is returned.
 */
#include "core/document/docx/docx.h"
#include "core/document/docx/reader.h"
#include "core/document/limits.h"

namespace kavrin_core::document::docx {

namespace {

// Paragraphs and runs by namespace, transitional and strict, whatever their prefix.
constexpr std::string_view kParagraph = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}p";
constexpr std::string_view kRun = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}r";
constexpr std::string_view kStrictParagraph = "{http://purl.oclc.org/ooxml/wordprocessingml/main}p";
constexpr std::string_view kStrictRun = "{http://purl.oclc.org/ooxml/wordprocessingml/main}r";

}  // namespace

// Looks only at direct children of the body, so a sectPr standing in the body itself is not
// returned. The pointers lead into the tree of `body`, which must outlive them and stay
// unmodified.
std::vector<const xml::Element*> earlier_sections(const xml::Element& body) {
    std::vector<const xml::Element*> out;
    for (const xml::Element& child : body.elements()) {
        if (!child.is("p")) continue;
        const xml::Element* properties = child.child("pPr");
        if (const xml::Element* section = properties ? properties->child("sectPr") : nullptr) out.push_back(section);
    }
    return out;
}

Result<Document> read(std::span<const std::uint8_t> bytes) {
    auto package = KV_TRY(package::Package::open(bytes));
    auto parts = KV_TRY(Parts::locate(package));
    // A small package can inflate to millions of paragraphs in any of its stories: the
    // body, headers, footers, notes and comments are counted together before any is built.
    std::vector<std::string> stories{parts.main};
    for (const xml::Element& r : parts.rels.root.elements()) {
        const auto type = r.attr("Type");
        const auto target = r.attr("Target");
        // An external target lies outside the package, so there is no part to count.
        if (!type || !target || r.attr("TargetMode") == "External") continue;
        if (*type == rel::header || *type == rel::footer || *type == rel::footnotes || *type == rel::endnotes ||
            *type == rel::comments)
            stories.push_back(resolve_target(parts.rels.base, *target));
    }
    KV_CHECK(check_stories_size(package, stories, {kParagraph, kStrictParagraph}, {kRun, kStrictRun}));
    auto main = KV_TRY(package.read(parts.main));
    if (!main) return fail(missing_part(parts.main));
    TakenRuns taken;
    auto root = KV_TRY(parse_story(*main, &taken));
    // The raw part is released once parsed, so its bytes and the tree are not both held while the
    // blocks are built.
    main.reset();
    const xml::Element* body = root.child("body");
    if (!body) return fail(missing_part("w:body"));

    Reader reader(package, parts);
    // Must be set before the blocks are read: the tree holds only marks whose positions point into
    // `taken`.
    reader.taken = &taken;
    const xml::Element* section = nullptr;
    for (const xml::Element& child : body->elements()) {
        // The last one wins; without any, `section` stays null and is passed on so.
        if (child.is("sectPr")) section = &child;
    }
    auto extras = KV_TRY(reader.extras(section, earlier_sections(*body)));
    // Needed before the blocks, where text boxes are measured against it: a 612 point page with 72
    // point side margins gives 468.
    reader.text_width = extras.page.width - extras.page.margins.left - extras.page.margins.right;
    auto blocks = KV_TRY(reader.blocks(*body, false));

    Document doc;
    doc.blocks = std::move(blocks);
    doc.images = std::move(reader.images);
    doc.section.header_footer = std::move(extras.header_footer);
    doc.section.first_page = std::move(extras.first_page);
    doc.section.even_page = std::move(extras.even_page);
    doc.section.page = extras.page;
    doc.section.endnote_format = extras.endnote_format;
    doc.section.footnote_format = extras.footnote_format;
    doc.section.footnote_start = extras.footnote_start;
    doc.section.endnote_start = extras.endnote_start;
    doc.section.footnotes_by_page = extras.footnotes_by_page;
    doc.notes = std::move(extras.notes);
    doc.comments = std::move(extras.comments);
    // A copy of the whole input, so the Document does not depend on the caller's buffer.
    doc.source = Bytes(bytes.begin(), bytes.end());
    doc.damaged_parts = package.damaged();
    doc.format = DocFormat::Docx;
    return doc;
}

}  // namespace kavrin_core::document::docx
