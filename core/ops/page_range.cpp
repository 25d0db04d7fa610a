/*
 * Turns page text into checked 0-based ranges in three layers: the list is cut at commas, each
 * item at its first dash, and each side is read as a decimal number. Bounds stay 1-based until
 * both are known, and the first failure in any layer ends the whole parse.
 */
#include "core/ops/page_range.h"

#include <cstdint>

#include <fmt/format.h>

#include "core/document/unicode.h"

namespace kavrin_core::ops {

using document::unicode::trim_white_space;

Result<std::vector<PageRange>> PageRange::parse_list(std::string_view text, std::size_t page_count) {
    std::vector<PageRange> ranges;
    std::size_t from = 0;
    for (;;) {
        std::size_t comma = text.find(',', from);
        // Without a further comma, npos as the length takes the rest of the text.
        std::string_view piece = trim_white_space(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (!piece.empty()) ranges.push_back(KV_TRY(parse_one(piece, page_count)));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    if (ranges.empty())
        return fail(CoreError::page_list(error::PdfFault::NoPagesSelected, std::string(text), page_count,
                                         fmt::format("no pages selected in \"{}\"", text)));
    return ranges;
}

Result<PageRange> PageRange::parse_one(std::string_view item, std::size_t page_count) {
    item = trim_white_space(item);
    std::size_t first = 0, last = 0;
    // Only the first dash splits, so "1-2-3" leaves "2-3" as the right side, which is refused as a
    // number. With 10 pages, "7-" gives 7 and 10, and "-" gives 1 and 10.
    if (std::size_t dash = item.find('-'); dash != std::string_view::npos) {
        first = KV_TRY(parse_bound(item.substr(0, dash), 1, page_count));
        last = KV_TRY(parse_bound(item.substr(dash + 1), page_count, page_count));
    } else {
        // The fallback 0 is no page number: a blank item handed in directly fails the check below.
        first = last = KV_TRY(parse_bound(item, 0, page_count));
    }
    // 1 <= first <= last, in unsigned arithmetic (a bound of 0 from an empty document wraps).
    if (!(first - 1 < last))
        return fail(CoreError::page_list(error::PdfFault::PageRangeInvalid, std::string(item), page_count,
                                         fmt::format("invalid page range \"{}\"", item)));
    return PageRange{first - 1, last - 1};
}

Result<std::size_t> PageRange::parse_bound(std::string_view text, std::size_t fallback, std::size_t page_count) {
    text = trim_white_space(text);
    if (text.empty()) return fallback;
    auto invalid = [&] {
        return fail(CoreError::page_list(error::PdfFault::PageNumberInvalid, std::string(text), page_count,
                                         fmt::format("invalid page number \"{}\"", text)));
    };
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return invalid();
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return invalid();
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so a long run of digits cannot wrap round to a small, valid
        // page.
        if (n > (UINT64_MAX - d) / 10) return invalid();
        n = n * 10 + d;
    }
    // One comparison refuses both ends: 0 wraps to the largest value, and with 10 pages 11 gives
    // 10 < 10.
    if (!(n - 1 < page_count))
        return fail(CoreError::page_outside(n, page_count, fmt::format("page {} is outside 1-{}", n, page_count)));
    return static_cast<std::size_t>(n);
}

}  // namespace kavrin_core::ops
