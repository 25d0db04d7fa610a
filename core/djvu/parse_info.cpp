/*
 * Turns the text printed by djvused into page sizes and resolutions. parse_info splits it into
 * lines and walks them with one running index through three stages: the page count, a size line
 * for each page, then the chunk dump, where page markers and INFO lines matter. A malformed count
 * or size line fails the whole parse, while an unreadable resolution in the dump leaves the page
 * at 300 dpi. The lists of lines and tokens are views into the given text and must not outlive it.
 */
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "core/djvu/ascii.h"
#include "core/djvu/djvu.h"

namespace kavrin_core::djvu {

namespace {

// A decimal number with an optional leading "+" and nothing else.
template <class T>
std::optional<T> unsigned_number(std::string_view s) {
    // from_chars accepts no leading plus, so it is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up: "12a" stops early and is refused, and so is a number too
    // large for T.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<float> float_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // For a float, from_chars would accept a minus sign, so it is refused here.
    if (s.empty() || s.front() == '-') return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? nl : nl - from);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The last piece is kept even when empty, so the list has at least one entry and
        // parse_info can read lines[0] without a check.
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    return lines;
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// One size line: "width=W height=H [rotation=R] ...".
std::optional<DjvuPage> size_line(std::string_view line) {
    std::vector<std::string_view> parts = tokens(line);
    if (parts.empty()) return std::nullopt;
    std::optional<std::uint32_t> width, height;
    std::uint32_t rotation = 0;
    for (std::string_view token : parts) {
        std::size_t eq = token.find('=');
        // A token without "=" refuses the line, while an unknown key with a value is passed over.
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = token.substr(0, eq), value = token.substr(eq + 1);
        if (key == "width") width = unsigned_number<std::uint32_t>(value);
        else if (key == "height") height = unsigned_number<std::uint32_t>(value);
        else if (key == "rotation") {
            auto r = unsigned_number<std::uint32_t>(value);
            if (!r) return std::nullopt;
            rotation = *r;
        }
    }
    if (!width || !height) return std::nullopt;
    // Odd rotations are quarter turns: width=2550 height=3300 rotation=1 becomes a page 3300 wide
    // and 2550 high.
    if (rotation % 2 == 1) std::swap(width, height);
    return DjvuPage{*width, *height, 300};
}

// The resolution on an INFO line of the chunk dump ("..., 300 dpi, ...").
std::optional<float> info_dpi(std::string_view line) {
    std::size_t from = 0;
    for (;;) {
        std::size_t comma = line.find(',', from);
        std::string_view part = trim(line.substr(from, comma == std::string_view::npos ? comma : comma - from));
        // The first part ending in "dpi" decides: "300 dpi" is cut to "300" and gives 300, and a
        // bad number there gives none.
        if (part.ends_with("dpi")) return float_number(trim(part.substr(0, part.size() - 3)));
        if (comma == std::string_view::npos) return std::nullopt;
        from = comma + 1;
    }
}

}  // namespace

Result<std::vector<DjvuPage>> parse_info(std::string_view output) {
    auto violation = [&] { return fail(CoreError::conversion(fmt::format("unexpected djvused output: {}", output))); };
    std::vector<std::string_view> lines = split_lines(output);
    auto count = unsigned_number<std::size_t>(trim(lines[0]));
    if (!count) return violation();
    // The declared count is only believed line by line: no storage is reserved by it.
    std::vector<DjvuPage> pages;
    std::size_t next = 1;
    for (std::size_t i = 0; i < *count; ++i, ++next) {
        if (next >= lines.size()) return violation();
        auto page = size_line(lines[next]);
        if (!page) return violation();
        pages.push_back(*page);
    }
    // Until a page marker is met, an INFO line applies to the first page.
    std::size_t current = 0;
    for (; next < lines.size(); ++next) {
        std::string_view line = lines[next];
        if (std::size_t marker = line.find("[P"); marker != std::string_view::npos) {
            std::string_view rest = line.substr(marker + 2);
            auto n = unsigned_number<std::size_t>(rest.substr(0, rest.find(']')));
            if (n && *n >= 1) {
                // Markers count from 1, so "[P12]" selects index 11.
                current = *n - 1;
                continue;
            }
        }
        std::string_view body = line;
        while (!body.empty() && is_space(body.front())) body.remove_prefix(1);
        if (!body.starts_with("INFO")) continue;
        // A marker may name a page beyond the declared count, so the index is checked before the
        // write.
        if (auto dpi = info_dpi(body); dpi && *dpi > 0 && current < pages.size()) pages[current].dpi = *dpi;
    }
    return pages;
}

}  // namespace kavrin_core::djvu
