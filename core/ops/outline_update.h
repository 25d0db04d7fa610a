// A long outline written after the document as an update section of its own: each
// item costs the text it takes, not a trip through qpdf's object model and writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFWriter.hh>

#include "core/error.h"
#include "core/ops/document.h"
#include "core/ops/page_tree.h"

namespace kavrin_core::ops {

struct AppendedOutline {
    ObjectId root;                      // an empty /Outlines dictionary the catalog names
    std::vector<ObjectId> pages;        // the document's pages
    std::vector<OutlineEntry> entries;  // in outline order
};

// Whether an outline of `entries` items is long enough to be worth an update section,
// and the document is written with a plain cross-reference table it can follow.
bool worth_appending(Document& document, std::size_t entries);
// Makes `entries` (those of them whose page is in `pages`) the outline `save` appends:
// the catalog names a new, empty root. Throws the object library's exceptions.
AppendedOutline appended_outline(Document& document, std::vector<ObjectId> pages, std::vector<OutlineEntry> entries);

// The update section that follows what `writer` wrote (`size` bytes ending in `tail`):
// the root filled in, every item, a cross-reference section and a trailer pointing
// back at the written one.
Result<std::string> outline_update(QPDFWriter& writer, const AppendedOutline& outline, std::string_view tail,
                                   std::uint64_t size);

// Whether the update section that starts `base` bytes into `file` and runs to its end
// is whole: its cross-reference table, found through its startxref, gives each object
// where that object begins, and its trailer leads back to the document's table.
// Why not, when it is not.
std::optional<std::string> broken_update(std::string_view file, std::uint64_t base);

}  // namespace kavrin_core::ops
