// Cells of one pipe-table line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::document::markdown {

// The line trimmed, one outer "|" removed at each end (not an escaped one at the
// end), cut at every unescaped "|"; escapes are kept for the inline parser.
std::vector<std::string> split_row(std::string_view line);

}  // namespace kavrin_core::document::markdown
