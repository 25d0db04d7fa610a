// The user's page text ("1-3, 5, 7-") as 0-based inclusive page ranges.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_core::ops {

struct PageRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const PageRange&) const = default;

    // Comma-separated items in text order, neither sorted nor merged; blank items
    // are skipped, and a text without any item is an error.
    static Result<std::vector<PageRange>> parse_list(std::string_view text, std::size_t page_count);
    // One item: "a", "a-b", "a-", "-b" or "-"; blanks around the bounds are ignored.
    static Result<PageRange> parse_one(std::string_view item, std::size_t page_count);
    // One side of an item as a 1-based page number; empty gives `fallback`.
    static Result<std::size_t> parse_bound(std::string_view text, std::size_t fallback, std::size_t page_count);
};

}  // namespace kavrin_core::ops
