/*
 * Keeps a text as a list of chunks and finds places in it by binary search over running totals of
 * bytes, characters and line feeds. Each chunk carries its own counts and the state of its two
 * ends, from which the totals of the whole are joined. A short insertion without a line feed grows
 * one chunk in place and shifts the totals after it, while other edits cut the touched chunks
 * again through rewrite and reindex. The list holds at least one chunk, empty for an empty text,
 * and the lookups index into it on that ground.
 */
#include "app/editor/plain_text.h"

#include <algorithm>

#include "core/document/edit/chars.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_desktop::editor::plain {

namespace edit = kavrin_core::document::edit;

namespace {

// Big enough that a 10 MiB text is a few thousand chunks, small enough that
// rewriting one costs microseconds.
constexpr std::size_t kChunk = 4096;

void add(edit::Stats& a, const edit::Stats& b) {
    a.words += b.words;
    a.characters += b.characters;
    a.characters_without_spaces += b.characters_without_spaces;
    a.lines += b.lines;
}

constexpr char32_t kObject = 0xFFFC;

// Where a chunk of `text` from `start` ends: after its last line feed, or
// inside a line longer than a chunk after a space, or else before a character.
std::size_t chunk_end(std::string_view text, std::size_t start) {
    if (text.size() - start <= kChunk) return text.size();
    const std::size_t limit = start + kChunk;
    // Only within the chunk: a search back to the text's start would make a text of one line cost n².
    const std::size_t back = text.substr(start, kChunk).rfind('\n');
    if (back != std::string_view::npos) return start + back + 1;
    // Only the second half is searched, so a cut after a space leaves a chunk of at least 2049
    // bytes rather than a sliver.
    for (std::size_t p = limit; p > start + kChunk / 2; --p)
        if (text[p - 1] == ' ') return p;
    // Steps back over continuation bytes so that no character is split; stopping at start + 1
    // keeps the chunk from being empty, which split needs to get on.
    std::size_t p = limit;
    while (p > start + 1 && !kavrin_core::utf8::is_lead(static_cast<unsigned char>(text[p]))) --p;
    return p;
}

}  // namespace

void PlainText::count(Chunk& c) {
    c.chars = edit::count_chars(c.text);
    c.feeds = static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n'));
    c.stats = edit::stats(c.text);
    c.edges = edges_of(c.text);
}

PlainText::Edges PlainText::edges_of(std::string_view t) {
    namespace unicode = kavrin_core::document::unicode;
    Edges e;
    // From the start: the run before the first white space, the line before the first line feed.
    bool word_done = false, line_done = false;
    for (std::size_t pos = 0; pos < t.size() && !(word_done && line_done);) {
        const char32_t ch = kavrin_core::utf8::next(t, pos);
        const bool space = unicode::is_white_space(ch);
        // Punctuation decides nothing: "(ab" starts in a word, while in "- ab" the space comes
        // first and settles that it does not.
        if (!word_done && (space || unicode::is_alphanumeric(ch))) {
            e.starts_in_word = !space;
            word_done = true;
        }
        if (!line_done && (ch == U'\n' || (!space && ch != kObject))) {
            e.starts_seen = ch != U'\n';
            line_done = true;
        }
    }
    // From the end: the run after the last white space, the line after the last line feed.
    bool space_found = false;
    line_done = false;
    for (std::size_t pos = t.size(); pos > 0 && !(space_found && line_done);) {
        const char32_t ch = kavrin_core::utf8::prev(t, pos);
        const bool space = unicode::is_white_space(ch);
        if (!space_found) {
            if (space) space_found = true;
            else if (unicode::is_alphanumeric(ch)) e.ends_in_word = true;
        }
        if (!line_done && (ch == U'\n' || (!space && ch != kObject))) {
            e.ends_seen = ch != U'\n';
            line_done = true;
        }
    }
    e.no_space = !space_found;
    return e;
}

void PlainText::join_totals() {
    totals_ = {};
    bool open_word = false, open_line = false;  // the run or line going on counted already
    for (const Chunk& c : chunks_) {
        add(totals_, c.stats);
        const Edges& e = c.edges;
        // A word cut into "hel" and "lo" was counted once in each chunk: 1 + 1 less 1 gives 1.
        if (open_word && e.starts_in_word) --totals_.words;
        if (open_line && e.starts_seen) --totals_.lines;
        // A chunk without white space lies within one run, so a word open before it is still open
        // after it, even if the chunk itself has no letter. The next line does the same for a
        // chunk without a line feed.
        open_word = e.no_space ? open_word || e.starts_in_word : e.ends_in_word;
        open_line = c.feeds == 0 ? open_line || e.starts_seen : e.ends_seen;
    }
}

PlainText::PlainText(std::string text, bool whole) : whole_(whole) {
    if (whole) {
        Chunk c;
        c.text = std::move(text);
        chunks_.push_back(std::move(c));
        count(chunks_.back());
    } else {
        chunks_ = split(text, false);
    }
    reindex();
}

// whole_ goes into the new object, so a text built as one chunk is one chunk again after an
// assignment.
PlainText& PlainText::operator=(std::string text) {
    *this = PlainText(std::move(text), whole_);
    return *this;
}

std::vector<PlainText::Chunk> PlainText::split(std::string_view text, bool whole) {
    std::vector<Chunk> out;
    std::size_t start = 0;
    // The body runs once even for an empty text, which gives the one empty chunk the lookups count
    // on.
    do {
        const std::size_t cut = whole ? text.size() : chunk_end(text, start);
        Chunk c;
        c.text.assign(text.substr(start, cut - start));
        count(c);
        out.push_back(std::move(c));
        start = cut;
    } while (start < text.size());
    return out;
}

void PlainText::reindex() {
    const std::size_t n = chunks_.size();
    // One entry more than there are chunks: entry 0 is zero and the last is the total that size,
    // chars and line_count read.
    bytes_.assign(n + 1, 0);
    chars_.assign(n + 1, 0);
    feeds_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        bytes_[i + 1] = bytes_[i] + chunks_[i].text.size();
        chars_[i + 1] = chars_[i] + chunks_[i].chars;
        feeds_[i + 1] = feeds_[i] + chunks_[i].feeds;
    }
    join_totals();
}

std::string PlainText::str() const {
    std::string out;
    out.reserve(size());
    for (const Chunk& c : chunks_) out += c.text;
    return out;
}

std::string PlainText::substr(std::size_t pos, std::size_t n) const {
    pos = std::min(pos, size());
    // Compared with what is left instead of adding first, since pos + npos would overflow.
    const std::size_t end = n > size() - pos ? size() : pos + n;
    std::string out;
    // The last entry is left out of the search, so pos at the very end falls in the last chunk and
    // not past it.
    const std::size_t first = static_cast<std::size_t>(
        std::upper_bound(bytes_.begin(), bytes_.end() - 1, pos) - bytes_.begin() - 1);
    for (std::size_t c = first; c < chunks_.size() && bytes_[c] < end; ++c) {
        const std::size_t from = std::max(pos, bytes_[c]) - bytes_[c];
        const std::size_t to = std::min(end, bytes_[c + 1]) - bytes_[c];
        out.append(chunks_[c].text, from, to - from);
    }
    return out;
}

std::string PlainText::text_between(std::size_t start, std::size_t end) const {
    end = std::min(end, chars());
    if (start >= end) return {};
    std::string out;
    for (std::size_t c = chunk_of_char(start); c < chunks_.size() && chars_[c] < end; ++c) {
        const std::string_view t = chunks_[c].text;
        const std::size_t from = edit::byte_of(t, std::max(start, chars_[c]) - chars_[c]);
        const std::size_t to = edit::byte_of(t, std::min(end, chars_[c + 1]) - chars_[c]);
        out.append(t.substr(from, to - from));
    }
    return out;
}

// A line cut as "ab" and "c\nd" is reported as 3, because open carries the 2 over the chunk's end.
// The last call stands for the line after the last line feed, so an empty text gives one call with
// 0.
void PlainText::for_each_line_chars(const std::function<void(std::size_t)>& each) const {
    std::size_t open = 0;  // characters of the line going on, from earlier chunks
    for (const Chunk& c : chunks_) {
        const std::string_view t = c.text;
        std::size_t start = 0;
        for (std::size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n', start)) {
            each(open + edit::count_chars(t.substr(start, nl - start)));
            open = 0;
            start = nl + 1;
        }
        open += edit::count_chars(t.substr(start));
    }
    each(open);
}

std::string_view PlainText::flat() const { return chunks_.size() == 1 ? std::string_view(chunks_[0].text) : std::string_view(); }

// An offset on a boundary belongs to the later chunk: with chars_ {0, 5, 9}, offset 5 gives chunk
// 1, and so does 9, the end of the text.
std::size_t PlainText::chunk_of_char(std::size_t offset) const {
    const auto it = std::upper_bound(chars_.begin(), chars_.end() - 1, offset);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - chars_.begin() - 1, 0));
}

std::size_t PlainText::chunk_of_line(std::size_t line) const {
    // The chunk holding the line feed before the line: the first whose feeds reach it.
    if (line == 0) return 0;
    const auto it = std::lower_bound(feeds_.begin() + 1, feeds_.end(), line);
    return static_cast<std::size_t>(it - feeds_.begin() - 1);
}

std::string PlainText::line(std::size_t i) const {
    const std::size_t start = line_start(i);
    return text_between(start, start + line_chars(i));
}

std::size_t PlainText::line_start(std::size_t i) const {
    i = std::min(i, line_count() - 1);
    if (i == 0) return 0;
    const std::size_t c = chunk_of_line(i);
    const std::string_view t = chunks_[c].text;
    std::size_t from = 0;
    for (std::size_t n = i - feeds_[c]; n > 0; --n) from = t.find('\n', from) + 1;
    return chars_[c] + edit::count_chars(t.substr(0, from));
}

std::size_t PlainText::line_chars(std::size_t i) const {
    i = std::min(i, line_count() - 1);
    const std::size_t end = i + 1 < line_count() ? line_start(i + 1) - 1 : chars();
    return end - line_start(i);
}

std::size_t PlainText::line_of(std::size_t offset) const {
    offset = std::min(offset, chars());
    const std::size_t c = chunk_of_char(offset);
    const std::string_view t = chunks_[c].text;
    const std::size_t byte = edit::byte_of(t, offset - chars_[c]);
    // Counts the feeds before the offset, so an offset right at a feed is still in the line that
    // feed ends.
    return feeds_[c] + static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
}

// from and to count from the start of chunk first, not of the text. Taking several chunks together
// lets what is left on both sides of an erasure join up before it is cut again.
void PlainText::rewrite(std::size_t first, std::size_t last, std::size_t from, std::size_t to, std::string_view with) {
    std::string text;
    for (std::size_t c = first; c <= last; ++c) text += chunks_[c].text;
    text.replace(from, to - from, with);
    std::vector<Chunk> made = split(text, false);
    if (text.empty() && chunks_.size() > last - first + 1) made.clear();  // no empty chunk among others
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first), chunks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.end()));
    if (chunks_.empty()) chunks_ = split({}, false);
    reindex();
}

std::size_t PlainText::insert(std::size_t at, std::string_view text) {
    if (text.empty()) return 0;
    at = std::min(at, chars());
    const std::size_t c = chunk_of_char(at);
    const std::size_t byte = edit::byte_of(chunks_[c].text, at - chars_[c]);
    const std::size_t n = edit::count_chars(text);
    Chunk& k = chunks_[c];
    // A chunk of 4096 bytes may grow to 8192 this way before it is cut again, so typing does not
    // cut on each letter.
    if (text.find('\n') == std::string_view::npos && k.text.size() + text.size() <= 2 * kChunk) {
        // Typing: the chunk grows in place and only its counts are made again.
        k.text.insert(byte, text);
        // feeds and feeds_ stay as they are, because the inserted text has no line feed.
        k.chars += n;
        k.stats = edit::stats(k.text);
        k.edges = edges_of(k.text);
        for (std::size_t i = c + 1; i < bytes_.size(); ++i) {
            bytes_[i] += text.size();
            chars_[i] += n;
        }
        join_totals();
        return n;
    }
    rewrite(c, c, byte, byte, text);
    return n;
}

void PlainText::erase(std::size_t start, std::size_t end) {
    end = std::min(end, chars());
    if (start >= end) return;
    const std::size_t first = chunk_of_char(start);
    // An end on a boundary takes in the chunk that starts there, with 0 bytes of it erased.
    const std::size_t last = chunk_of_char(end);
    const std::size_t from = edit::byte_of(chunks_[first].text, start - chars_[first]);
    std::size_t to = bytes_[last] - bytes_[first] + edit::byte_of(chunks_[last].text, end - chars_[last]);
    rewrite(first, last, from, to, {});
}

}  // namespace kavrin_desktop::editor::plain
