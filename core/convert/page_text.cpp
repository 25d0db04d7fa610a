/*
 * Writes page texts as a plain text file or a minimal DOCX, and reads the body of a DOCX back as
 * lines. On the way out write_pages picks the form: text pages are joined with form feeds, while
 * pages_docx builds paragraphs, page breaks and one section and packs them. On the way in
 * docx_lines finds the main part and walks its paragraphs and tables in document order. Errors of
 * both directions pass through named, which puts the file's path in front.
 */
#include "core/convert/page_text.h"

#include <string_view>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/document/docx/parts.h"
#include "core/document/docx/reader.h"
#include "core/document/package/package.h"

namespace kavrin_core::convert {

namespace fs = std::filesystem;
namespace xml = document::xml;
namespace docx = document::docx;

namespace {

// The part name here, the Target in kPackageRels and the name under which pages_docx stores the
// document must agree, or a reader will not find the text.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

// The target is relative to the package root, hence no leading slash, unlike the part name in
// kContentTypes.
constexpr std::string_view kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Without xml:space="preserve" a word processor may drop spaces at the ends of the line, and
// indented text would lose its indent.
xml::Element text_paragraph(std::string_view line) {
    return docx::wel("p").with_child(
        docx::wel("r").with_child(docx::wel("t").with_attr("xml:space", "preserve").with_text(line)));
}

xml::Element page_break_paragraph() {
    return docx::wel("p").with_child(docx::wel("r").with_child(docx::wel("br").with_attr("w:type", "page")));
}

// Sizes are in twentieths of a point: 11906 by 16838 is 210 by 297 mm, and a margin of 1701 is 30
// mm.
xml::Element a4_section() {
    return docx::wel("sectPr")
        .with_child(docx::wel("pgSz").with_attr("w:w", "11906").with_attr("w:h", "16838"))
        .with_child(docx::wel("pgMar")
                        .with_attr("w:top", "1985")
                        .with_attr("w:right", "1701")
                        .with_attr("w:bottom", "1701")
                        .with_attr("w:left", "1701")
                        .with_attr("w:header", "851")
                        .with_attr("w:footer", "992")
                        .with_attr("w:gutter", "0"));
}

// The lines of one page: split at form feeds and line feeds; a carriage return
// before a line feed goes, a final line feed starts no empty line.
void page_lines(std::string_view page, xml::Element& body) {
    // "a\r\nb\n\fc" gives the paragraphs a, b and c. A form feed inside a page only ends a line,
    // it makes no page break. An empty line between two line feeds becomes an empty paragraph, but
    // an empty page adds none.
    for (;;) {
        const auto ff = page.find('\f');
        std::string_view segment = page.substr(0, ff);
        while (!segment.empty()) {
            const auto lf = segment.find('\n');
            std::string_view line = segment.substr(0, lf);
            if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            body.push(text_paragraph(line));
            if (lf == std::string_view::npos) break;
            segment.remove_prefix(lf + 1);
        }
        if (ff == std::string_view::npos) break;
        page.remove_prefix(ff + 1);
    }
}

void break_text(const xml::Element& br, std::string& out) {
    // Only the type "page" becomes a form feed; a break without a type, or with another such as
    // "column", becomes a line feed.
    const auto type = br.attr("type");
    out.push_back(type && *type == "page" ? '\f' : '\n');
}

// The text of a text box or shape, on lines of its own.
void box_text(const xml::Element& object, std::string& out) {
    // Collected apart from out, so that a shape without text adds nothing and the U+2028
    // separators (bytes E2 80 A8) are replaced in the box's own text only.
    std::string inner;
    docx::append_visible(object, inner);
    if (inner.empty()) return;
    // A line break inside the box ends a line of the text file.
    for (std::size_t at = inner.find("\xE2\x80\xA8"); at != std::string::npos; at = inner.find("\xE2\x80\xA8", at))
        inner.replace(at, 3, "\n");
    // Starts a new line only where one is needed: "ab", a box with "x", then "cd" gives
    // "ab\nx\ncd".
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out += inner;
    out.push_back('\n');
}

// Elements not named here add nothing, so run properties, field codes and deleted text stay out of
// the result.
void run_text(const xml::Element& run, std::string& out) {
    for (const xml::Element& e : run.elements()) {
        if (e.is("t"))
            e.append_text(out);
        else if (e.is("tab"))
            out.push_back('\t');
        else if (e.is("br"))
            break_text(e, out);
        else if (e.is("cr"))
            out.push_back('\n');
        else if (e.is("drawing") || e.is("pict") || e.is("AlternateContent"))
            box_text(e, out);
    }
}

// The result is one entry but may hold line feeds and form feeds, from breaks and text boxes in
// the paragraph.
std::string paragraph_line(const xml::Element& paragraph) {
    std::string line;
    append_paragraph_children(paragraph, line);
    return line;
}

CoreError named(const fs::path& path, const CoreError& error) {
    // A Conversion error gives its bare text, so its own wording is not wrapped twice; whatever
    // comes in, a Conversion error goes out.
    const auto* conversion = error.get_if<error::Conversion>();
    return CoreError::conversion(fmt::format("{}: {}", path.string(), conversion ? conversion->text : error.display()));
}

}  // namespace

Result<std::string> pages_docx(std::span<const std::string> pages) {
    xml::Element body = docx::wel("body");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Breaks stand between pages: three pages get two.
        if (i > 0) body.push(page_break_paragraph());
        page_lines(pages[i], body);
    }
    // The section properties must be the last child of the body.
    body.push(a4_section());
    xml::Element root = docx::part_root("document");
    root.push(std::move(body));

    document::package::Package package;
    package.put("[Content_Types].xml", docx::to_bytes(std::string(kContentTypes)));
    package.put("_rels/.rels", docx::to_bytes(std::string(kPackageRels)));
    package.put("word/document.xml", docx::to_bytes(xml::serialize(root)));
    auto bytes = KV_TRY(document::package::Package::finish(std::move(package)));
    return std::string(bytes.begin(), bytes.end());
}

Result<fs::path> write_pages(std::span<const std::string> pages, Format target, const fs::path& output) {
    std::string bytes;
    if (target == Format::Docx) {
        auto built = pages_docx(pages);
        if (!built) return fail(named(output, built.error()));
        bytes = std::move(*built);
    } else {
        // The form feed separates pages and does not end them: "a" and "b" give "a\fb".
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) bytes.push_back('\f');
            bytes += pages[i];
        }
    }
    KV_CHECK(atomic_file::write(output, bytes));
    return output;
}

// Calls itself for hyperlinks, whose runs sit one level deeper; their text joins the line at the
// place of the link. Other children, such as paragraph properties, are passed over.
void append_paragraph_children(const xml::Element& paragraph, std::string& out) {
    for (const xml::Element& child : paragraph.elements()) {
        if (child.is("r"))
            run_text(child, out);
        else if (child.is("hyperlink"))
            append_paragraph_children(child, out);
    }
}

// Goes row by row and cell by cell, with each cell paragraph as its own entry: a two by two table
// with one paragraph per cell gives four lines. A nested table is unfolded at its place in the
// cell.
void collect_table(const xml::Element& table, std::vector<std::string>& lines) {
    for (const xml::Element& row : table.elements()) {
        if (!row.is("tr")) continue;
        for (const xml::Element& cell : row.elements()) {
            if (!cell.is("tc")) continue;
            for (const xml::Element& content : cell.elements()) {
                if (content.is("p"))
                    lines.push_back(paragraph_line(content));
                else if (content.is("tbl"))
                    collect_table(content, lines);
            }
        }
    }
}

Result<std::vector<std::string>> docx_lines(std::span<const std::uint8_t> bytes, const fs::path& path) {
    // Run at once, so that each early return inside ends up in lines and the path is added to the
    // error in one place below.
    auto lines = [&]() -> Result<std::vector<std::string>> {
        auto package = KV_TRY(document::package::Package::open(bytes));
        auto rels = KV_TRY(docx::Relationships::load(package, ""));
        // The package's relationships say where the main part is; the usual name serves only when
        // they do not.
        const std::string main = rels.by_type(docx::rel::office_document).value_or("word/document.xml");
        auto part = KV_TRY(package.read(main));
        if (!part) return fail(docx::missing_part(main));
        auto root = KV_TRY(docx::parse_bytes(*part));
        const xml::Element* body = root.child("body");
        if (!body) return fail(docx::missing_part("w:body"));
        std::vector<std::string> out;
        for (const xml::Element& child : body->elements()) {
            if (child.is("p"))
                out.push_back(paragraph_line(child));
            else if (child.is("tbl"))
                collect_table(child, out);
        }
        return out;
    }();
    if (!lines) return fail(named(path, lines.error()));
    return lines;
}

}  // namespace kavrin_core::convert
