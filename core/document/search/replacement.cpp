/*
 * Expands the dollar references of a replacement text in one pass. Plain characters are copied,
 * while the name in a reference is turned into an RE2 group by asking the pattern, and that
 * group's text from the match is appended. Inserted text is not scanned again, so a dollar inside
 * matched text stays a dollar.
 */
#include "core/document/search/replacement.h"

#include <algorithm>

namespace kavrin_core::document::edit {

namespace {

// The number after '$' or inside braces names a group by number, else by name.
int group_index(const Pattern& pattern, std::string_view name) {
    if (name.empty()) return -1;
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than nine digits name no group, which keeps `std::stoul` from throwing on a number
        // too large for it.
        if (name.size() > 9) return -1;
        return pattern.group(static_cast<std::size_t>(std::stoul(std::string(name))));
    }
    return pattern.named(std::string(name));
}

bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::string fill_replacement(std::string_view replacement, const Pattern& pattern,
                             const std::vector<re2::StringPiece>& groups) {
    std::string out;
    out.reserve(replacement.size());
    auto group_text = [&](std::string_view name) {
        int g = group_index(pattern, name);
        if (g >= 0 && static_cast<std::size_t>(g) < groups.size() && groups[static_cast<std::size_t>(g)].data())
            out.append(groups[static_cast<std::size_t>(g)].data(), groups[static_cast<std::size_t>(g)].size());
    };
    std::size_t i = 0;
    while (i < replacement.size()) {
        char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out += c;
            ++i;
            continue;
        }
        char n = replacement[i + 1];
        if (n == '$') {
            out += '$';
            i += 2;
        } else if (n == '{') {
            std::size_t close = replacement.find('}', i + 2);
            if (close == std::string_view::npos || close == i + 2) {  // not a reference: a plain dollar
                out += '$';
                // Only the dollar is consumed: the brace and what follows are copied by the next
                // turns, so `${}` comes out unchanged.
                ++i;
                continue;
            }
            group_text(replacement.substr(i + 2, close - i - 2));
            i = close + 1;
        } else if (is_name_char(n)) {
            // The longest run of name characters is the name: `$1a` asks for a group called `1a`,
            // while `${1}a` is group 1 and a letter.
            std::size_t end = i + 1;
            while (end < replacement.size() && is_name_char(replacement[end])) ++end;
            group_text(replacement.substr(i + 1, end - i - 1));
            i = end;
        } else {
            out += '$';
            ++i;
        }
    }
    return out;
}

}  // namespace kavrin_core::document::edit
