/*
 * Finds the matches of a literal or regular expression in UTF-8 text and works out the text that
 * replaces one. A search compiles the pattern, steps through the text collecting hits as byte
 * ranges, and converts them to character offsets in one pass at the end. expand_replacement takes
 * such an offset pair back, walks to its bytes and matches the pattern again inside that piece to
 * fill the groups. Both fall back to RE2's own boundaries when Pattern::next reports OverBudget.
 */
#include "core/document/search/find.h"

#include <algorithm>

#include "core/document/search/pattern.h"
#include "core/document/search/replacement.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

// Whole words: the characters around a hit must not be word characters.
bool stands_alone(std::string_view text, ByteRange r) {
    if (r.start > 0) {
        // Decoding moves the position it is given, so each side works on a copy. An edge of the
        // text counts as no word character.
        std::size_t pos = r.start;
        if (unicode::is_word_char(utf8::prev(text, pos))) return false;
    }
    if (r.end < text.size()) {
        std::size_t pos = r.end;
        if (unicode::is_word_char(utf8::next(text, pos))) return false;
    }
    return true;
}

// Moves at least one byte, then over continuation bytes: from byte 0 of "é b" it returns 2.
std::size_t next_char_end(std::string_view text, std::size_t pos) {
    ++pos;
    while (pos < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

}  // namespace

std::vector<CharRange> char_ranges(std::string_view text, const std::vector<ByteRange>& ranges) {
    // Every boundary is looked up once in one walk over the text.
    std::vector<std::size_t> bounds;
    bounds.reserve(ranges.size() * 2);
    for (const ByteRange& r : ranges) {
        bounds.push_back(r.start);
        bounds.push_back(r.end);
    }
    std::vector<std::size_t> sorted = bounds;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // chars[k] = characters starting before byte sorted[k].
    std::vector<std::size_t> chars(sorted.size());
    std::size_t pos = 0, count = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        std::size_t limit = std::min(sorted[k], text.size());
        // pos and count carry over from one boundary to the next, which needs the sorted order. In
        // "é b" the range of bytes 2 to 4 becomes characters 1 to 3, as é fills two bytes but has
        // one lead byte.
        for (; pos < limit; ++pos) count += utf8::is_lead(static_cast<unsigned char>(text[pos]));
        chars[k] = count + (sorted[k] > text.size() ? 1 : 0);
    }
    auto lookup = [&](std::size_t byte) {
        return chars[static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), byte) - sorted.begin())];
    };
    std::vector<CharRange> out;
    out.reserve(ranges.size());
    for (const ByteRange& r : ranges) out.push_back({lookup(r.start), lookup(r.end)});
    return out;
}

std::vector<CharRange> find_with(std::string_view text, std::string_view pattern, const FindOptions& options) {
    if (pattern.empty()) return {};
    const CompileFlags flags{!options.match_case, true};
    std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, options.regex, flags);
    if (!compiled) return {};
    std::vector<ByteRange> hits;
    std::vector<re2::StringPiece> groups(1);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        Pattern::Next found = compiled->next(text, pos, groups);
        if (found == Pattern::Next::OverBudget) {
            // Unicode boundaries would cost more than linear time here: search
            // the whole text again with RE2's own boundaries.
            compiled = Pattern::compile(pattern, options.regex, flags, true);
            if (!compiled) return {};
            // Hits found under Unicode boundaries are dropped, since the two kinds can disagree.
            // This restart happens at most once: the new pattern records no boundaries to check,
            // and next gives OverBudget only when it has some.
            hits.clear();
            pos = 0;
            continue;
        }
        if (found == Pattern::Next::None) break;
        auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        std::size_t end = start + groups[0].size();
        if (end == start) {  // empty matches are skipped
            // Without a step forward an empty match would be found again forever. With a* on
            // "baa", the empty match at 0 moves pos to 1, bytes 1 to 3 become a hit, and the empty
            // match at 3 ends the loop.
            if (start >= text.size()) break;
            pos = next_char_end(text, start);
            continue;
        }
        ByteRange hit{start, end};
        if (!options.whole_word || stands_alone(text, hit)) hits.push_back(hit);
        pos = end;
    }
    return char_ranges(text, hits);
}

std::vector<CharRange> find(std::string_view text, std::string_view pattern, FindOptions options) {
    return find_with(text, pattern, options);
}

std::vector<CharRange> find(std::string_view text, std::string_view pattern, bool match_case, bool whole_word,
                            bool regex) {
    return find_with(text, pattern, FindOptions{match_case, whole_word, regex});
}

bool is_valid_pattern(std::string_view pattern, const FindOptions& options) {
    if (!options.regex) return true;
    return Pattern::compile(pattern, true, {}) != nullptr;
}

std::string expand_replacement(std::string_view text, CharRange match, std::string_view pattern,
                               std::string_view replacement, const FindOptions& options) {
    if (!options.regex) return std::string(replacement);
    // The matched characters.
    std::size_t pos = 0, index = 0;
    // Character offsets become bytes by decoding from the start; a match reaching past the end of
    // the text is cut off there.
    while (pos < text.size() && index < match.start) {
        utf8::next(text, pos);
        ++index;
    }
    std::size_t start = pos;
    for (std::size_t n = match.start; n < match.end && pos < text.size(); ++n) utf8::next(text, pos);
    std::string_view matched = text.substr(start, pos - start);

    // Unlike the search, this leaves multi-line off, so ^ and $ hold only at the ends of the
    // matched piece.
    const CompileFlags flags{!options.match_case, false};
    std::unique_ptr<Pattern> compiled = Pattern::compile(pattern, true, flags);
    if (!compiled) return std::string(replacement);
    std::vector<re2::StringPiece> groups(compiled->group_slots());
    Pattern::Next found = compiled->next(matched, 0, groups);
    if (found == Pattern::Next::OverBudget) {
        compiled = Pattern::compile(pattern, true, flags, true);
        if (!compiled) return std::string(replacement);
        // The slots are sized anew because this pattern has no marker groups for boundaries, so
        // its group numbers differ.
        groups.assign(compiled->group_slots(), re2::StringPiece());
        found = compiled->next(matched, 0, groups);
    }
    // The piece alone can fail to match, as when a \B at its edge relied on a neighbouring letter;
    // the replacement then goes in unexpanded.
    if (found != Pattern::Next::Found) return std::string(replacement);
    return fill_replacement(replacement, *compiled, groups);
}

}  // namespace kavrin_core::document::edit
