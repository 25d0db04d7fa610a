/*
 * Carries paragraph styles between the reader and the writer as short text lines, and builds the
 * writer's own style sheet. kept_style_lines writes a KeptStyle and kept_style parses it back, so
 * a line letter changed in one must change in the other. kept_sheet splits a stored sheet into its
 * role numbers and its RTF entries. Parsing does not report errors: a piece that cannot be read is
 * left out.
 */
#include "core/document/rtf/kept_style.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

namespace kavrin_core::document::rtf {

namespace {

// The whole text has to be one number: "-360" is read, while "12x", an empty text and a value
// beyond 32 bits give nullopt.
std::optional<std::int32_t> number(std::string_view text) {
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// These codes are stored in kept markup and used by finish_paragraph as keys into the sheet's
// roles, so they have to agree with kOwnCodes. A role that matches none of the tests gets "n".
std::string role_code(const Role& role) {
    if (role.is<Role::Title>()) return "t";
    if (role.is<Role::Quote>()) return "q";
    if (role.is<Role::Code>()) return "c";
    if (auto level = role.heading_level()) return fmt::format("h{}", *level);
    return "n";
}

KeptStyle kept_style(std::string_view markup) {
    KeptStyle kept;
    if (!markup.starts_with(kRtfStyle)) return kept;
    std::string_view rest = markup.substr(kRtfStyle.size());
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Bookmark lines begin with letters of their own and must not be read as style lines.
        // Stopping at an empty line also keeps line[0] and substr(1) within the line.
        if (line.empty() || line == "bookmarks") break;
        const std::string_view value = line.substr(1);
        switch (line[0]) {
            case 's': kept.style = number(value); break;
            case 'o': kept.outline = number(value); break;
            case 'r': kept.role = std::string(value); break;
            case 'i': {
                // The value "1 360 -360" becomes level 1, \li 360 and \fi -360. With "1 360" the
                // third piece is empty, number refuses it, and list_indent stays unset rather than
                // half filled.
                std::array<std::int32_t, 3> v{};
                std::string_view rest = value;
                bool ok = true;
                for (std::int32_t& n : v) {
                    // The last number has no space after it, so find gives npos and min turns that
                    // into the rest of the text.
                    const std::size_t space = std::min(rest.find(' '), rest.size());
                    auto parsed = number(rest.substr(0, space));
                    ok = ok && parsed.has_value();
                    n = parsed.value_or(0);
                    rest.remove_prefix(std::min(space + 1, rest.size()));
                }
                if (ok) kept.list_indent = v;
                break;
            }
            case 'k':
                // One flag is set per line and the others keep their value, so "kb" followed by
                // "ks" sets both.
                kept.bold = kept.bold || value == "b";
                kept.size = kept.size || value == "s";
                kept.italic = kept.italic || value == "i";
                kept.face = kept.face || value == "f";
                break;
            default: break;
        }
    }
    return kept;
}

// The opening line is written even when no field is set, because kept_style ignores markup without
// it. The last line ends in a newline, so finish_paragraph can append the bookmarks directly.
std::string kept_style_lines(const KeptStyle& kept) {
    std::string out(kRtfStyle);
    if (kept.style) out += fmt::format("s{}\n", *kept.style);
    if (kept.outline) out += fmt::format("o{}\n", *kept.outline);
    if (kept.role) out += fmt::format("r{}\n", *kept.role);
    if (kept.list_indent) {
        const auto& [level, left, first] = *kept.list_indent;
        out += fmt::format("i{} {} {}\n", level, left, first);
    }
    if (kept.bold) out += "kb\n";
    if (kept.size) out += "ks\n";
    if (kept.italic) out += "ki\n";
    if (kept.face) out += "kf\n";
    return out;
}

// The entries are a view into the argument, which must outlive the result; the role codes are
// copied.
KeptSheet kept_sheet(std::string_view kept) {
    KeptSheet sheet;
    const std::size_t nl = kept.find('\n');
    std::string_view roles = kept.substr(0, nl);
    sheet.entries = nl == std::string_view::npos ? std::string_view{} : kept.substr(nl + 1);
    if (!roles.starts_with("roles")) return sheet;
    roles.remove_prefix(5);
    while (!roles.empty()) {
        // For " h1=1 t=4" this drops the space, the pair "h1=1" is taken, and " t=4" is left for
        // the next pass. At least one character goes each time, so the loop ends.
        roles.remove_prefix(std::min<std::size_t>(1, roles.size()));  // the space
        const std::size_t end = std::min(roles.find(' '), roles.size());
        const std::string_view pair = roles.substr(0, end);
        roles.remove_prefix(end);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        // emplace keeps the first number when a code is listed twice.
        if (auto n = number(pair.substr(eq + 1))) sheet.roles.emplace(std::string(pair.substr(0, eq)), *n);
    }
    return sheet;
}

std::string own_style_entry(std::size_t k, std::int32_t number) {
    // The order must match kOwnCodes. \fs counts half points, so \fs48 is the 24 points
    // finish_paragraph takes as implied by heading 1; changing a size here means changing it
    // there.
    static constexpr std::string_view kOwn[kOwnStyles] = {"\\outlinelevel0\\b\\fs48 heading 1", "\\outlinelevel1\\b\\fs36 heading 2",
                                                           "\\outlinelevel2\\b\\fs28 heading 3", "\\b\\fs56 Title",
                                                           "\\i Quote",                             "\\f2 Code"};
    return k < kOwnStyles ? fmt::format("{{\\s{}{};}}", number, kOwn[k]) : std::string();
}

std::string own_style_sheet() {
    std::string out = "{\\stylesheet{\\s0 Normal;}";
    // Number 0 belongs to Normal, so the own styles run from \s1 for heading 1 to \s6 for Code.
    for (std::size_t k = 0; k < kOwnStyles; ++k) out += own_style_entry(k, static_cast<std::int32_t>(k + 1));
    return out + "}";
}

bool is_font_word(std::string_view name) { return name == "f" || name == "af"; }

bool is_color_word(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kWords = {"cf",    "cb",     "highlight", "chcbpat",
                                                                "chcfpat", "cbpat", "cfpat",  "brdrcf",
                                                                "ulc",     "clcbpat", "clcfpat"};
    return std::find(kWords.begin(), kWords.end(), name) != kWords.end();
}

}  // namespace kavrin_core::document::rtf
