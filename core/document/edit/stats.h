// Word and character counts of a text, and the texts of a body's text runs
// taken out and put back in a fixed order (for rewriting run by run).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::edit {

struct Stats {
    std::size_t words = 0;                      // white-space pieces holding a letter or digit
    std::size_t characters = 0;                 // all but line feeds and U+FFFC
    std::size_t characters_without_spaces = 0;  // all but white space and U+FFFC
    std::size_t lines = 0;                      // lines with something visible

    bool operator==(const Stats&) const = default;
};

Stats stats(std::string_view text);

// The text of every text run: paragraphs in order, tables row by row and cell
// by cell; object runs, headers, footers and notes are not visited.
std::vector<std::string> run_texts(const std::vector<Block>& blocks);
// Writes texts back into the runs run_texts lists, in the same order, as far as
// both go. No run is merged, split or dropped.
void set_run_texts(std::vector<Block>& blocks, const std::vector<std::string>& texts);

}  // namespace kavrin_core::document::edit
