// Comma- or tab-separated text split into rows of fields, for showing CSV and
// TSV files as a table. Double quotes quote; nothing is trimmed or converted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::document::delimited {

using Row = std::vector<std::string>;

// Reads rows until `limit` rows are complete or the text ends; never fails.
std::vector<Row> rows(std::string_view text, char delimiter, std::size_t limit);

}  // namespace kavrin_core::document::delimited
