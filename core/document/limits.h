// What one document may hold. A paragraph costs about a kilobyte once laid out on pages,
// and a package of a hundred kilobytes can inflate to tens of millions of them: past these
// counts opening would take many gigabytes, so the document is refused as too large before
// it is built. Still above what the program itself writes for the longest text it opens
// (a text of a million and a half lines saved as DOCX reads back).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::document {

inline constexpr std::size_t max_paragraphs = 2'000'000;
inline constexpr std::size_t max_runs = 4'000'000;

// Conversion "document too large: more than {n} paragraphs" (or runs), marked too_large.
CoreError too_large(std::size_t limit, std::string_view what);

// Counts the paragraphs (also in tables and notes) and runs of a read document.
Result<void> check_size(const Document& document);

// The same limits on a part's markup before it is parsed: `paragraphs` and `runs` name
// the elements of each (see xml::Tally).
Result<void> check_markup_size(std::string_view markup, std::initializer_list<std::string_view> paragraphs,
                               std::initializer_list<std::string_view> runs);

}  // namespace kavrin_core::document
