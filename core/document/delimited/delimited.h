// Comma- or tab-separated text split into rows of fields, for showing CSV and
// TSV files as a table. Double quotes quote; nothing is trimmed or converted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::document::delimited {

using Row = std::vector<std::string>;

// Reads rows until `limit` rows are complete or the text ends; never fails. Fields of a
// row past the first `max_fields` are read over and not kept.
std::vector<Row> rows(std::string_view text, char delimiter, std::size_t limit,
                      std::size_t max_fields = static_cast<std::size_t>(-1));

}  // namespace kavrin_core::document::delimited
