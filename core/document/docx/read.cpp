#include "core/document/docx/docx.h"
#include "core/document/docx/reader.h"
#include "core/document/limits.h"

namespace kavrin_core::document::docx {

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
    auto main = KV_TRY(package.read(parts.main));
    if (!main) return fail(missing_part(parts.main));
    // A small package can inflate to millions of paragraphs: counted before any is built.
    KV_CHECK(check_markup_size(std::string_view(reinterpret_cast<const char*>(main->data()), main->size()), {"p"},
                               {"r"}));
    auto root = KV_TRY(parse_bytes(*main));
    main.reset();
    const xml::Element* body = root.child("body");
    if (!body) return fail(missing_part("w:body"));

    Reader reader(package, parts);
    const xml::Element* section = nullptr;
    for (const xml::Element& child : body->elements()) {
        if (child.is("sectPr")) section = &child;
    }
    auto extras = KV_TRY(reader.extras(section, earlier_sections(*body)));
    auto blocks = KV_TRY(reader.blocks(*body, false));

    Document doc;
    doc.blocks = std::move(blocks);
    doc.images = std::move(reader.images);
    doc.section.header_footer = std::move(extras.header_footer);
    doc.section.first_page = std::move(extras.first_page);
    doc.section.page = extras.page;
    doc.notes = std::move(extras.notes);
    doc.comments = std::move(extras.comments);
    doc.source = Bytes(bytes.begin(), bytes.end());
    doc.damaged_parts = package.damaged();
    doc.format = DocFormat::Docx;
    return doc;
}

}  // namespace kavrin_core::document::docx
