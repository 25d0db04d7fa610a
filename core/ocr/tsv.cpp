/*
 * Turns Tesseract's TSV text into word records. Each line is cut at tabs into views of the
 * caller's text, so columns are located without copying; only the word's text is copied into its
 * record. A row is dropped as a whole as soon as a check fails, and parsing goes on with the next.
 */
#include "core/ocr/tsv.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/document/unicode.h"

namespace kavrin_core::ocr {
namespace {

// Keeps empty parts: n separators give n + 1 parts, and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A decimal number (sign, fraction, exponent) and nothing around it once trimmed.
std::optional<float> parse_float(std::string_view column) {
    std::string_view s = document::unicode::trim_white_space(column);
    // from_chars takes no leading plus, so it is removed here. "+-5" keeps its plus and fails,
    // instead of passing as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Saturating: the fraction dropped, negatives and NaN give 0.
std::uint32_t to_u32(float v) {
    if (!(v > 0)) return 0;
    // Casting a float of 2^32 or more would be undefined, hence the cap before the cast.
    if (v >= 4294967296.0f) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<OcrWord> parse_tsv(std::string_view tsv) {
    std::vector<OcrWord> words;
    std::vector<std::string_view> lines = split(tsv, '\n');
    // A final newline leaves an empty last part that is no row.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string_view line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> cols = split(line, '\t');
        if (cols.size() < 12 || cols[0] != "5") continue;
        // Text past the 12th column was cut at tabs it contained; put them back.
        std::string_view rest = line.substr(static_cast<std::size_t>(cols[11].data() - line.data()));
        std::string_view text = document::unicode::trim_white_space(rest);
        auto conf = parse_float(cols[10]);
        // Zero confidence is kept; only negative values drop the word.
        if (!conf || text.empty() || *conf < 0) continue;
        auto left = parse_float(cols[6]), top = parse_float(cols[7]);
        auto width = parse_float(cols[8]), height = parse_float(cols[9]);
        if (!left || !top || !width || !height) continue;
        auto block = parse_float(cols[2]), par = parse_float(cols[3]), num = parse_float(cols[4]);
        if (!block || !par || !num) continue;
        words.push_back(OcrWord{std::string(text), *left, *top, *width, *height, *conf, to_u32(*block),
                                to_u32(*par), to_u32(*num)});
    }
    return words;
}

}  // namespace kavrin_core::ocr
