// Plain text in and out of the simplest WordprocessingML: page texts written as
// a text file or a one-paragraph-per-line DOCX, and the lines of a DOCX body.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/convert/format.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::convert {

// Writes the pages to `output`: a DOCX for Format::Docx, else UTF-8 text with a
// form feed between pages. The file is replaced whole or left as it was.
Result<std::filesystem::path> write_pages(std::span<const std::string> pages, Format target,
                                          const std::filesystem::path& output);

// The DOCX of `write_pages`: one paragraph per line, page-break paragraphs between pages.
Result<std::string> pages_docx(std::span<const std::string> pages);

// Appends the text of a paragraph's children: runs' text, tabs and breaks,
// hyperlinks recursively; tracked changes and content controls add nothing.
void append_paragraph_children(const document::xml::Element& paragraph, std::string& out);
// One line per paragraph of the table, nested tables walked in place.
void collect_table(const document::xml::Element& table, std::vector<std::string>& lines);
// One line per body paragraph and table-cell paragraph of the main part.
// `path` names the file in errors: "{path}: {reader error}".
Result<std::vector<std::string>> docx_lines(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

}  // namespace kavrin_core::convert
