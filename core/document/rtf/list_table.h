// The list table the writer gives its lists.
#pragma once

#include <cstddef>
#include <string>

namespace kavrin_core::document::rtf {

// The \listtable and \listoverridetable for `runs` runs of list items: run r
// (from 0) has a list of bullets at every level, \ls(2r+1), and one of numbers,
// \ls(2r+2), so that each run numbers from 1 as the model does. Empty for none.
std::string list_tables(std::size_t runs);

// The \ls number of a run's list of that kind.
inline std::size_t list_override(std::size_t run, bool numbered) { return 2 * run + (numbered ? 2 : 1); }

}  // namespace kavrin_core::document::rtf
