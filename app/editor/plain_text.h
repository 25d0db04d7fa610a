// The plain body's text in chunks of a few kilobytes, cut after a line feed
// where there is one and inside a longer line where not, so an edit copies a
// few kilobytes wherever it lands, even in a text of one long line. The counts
// the status bar shows are kept per chunk and joined where a word or a line
// runs over a chunk's end. Offsets are characters, as the edit widget counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/edit/stats.h"

namespace kavrin_desktop::editor::plain {

class PlainText {
public:
    PlainText() : PlainText(std::string()) {}
    // `whole`: one chunk however long (a read-only text indexed by its lines).
    explicit PlainText(std::string text, bool whole = false);
    PlainText& operator=(std::string text);

    std::size_t size() const { return bytes_.back(); }
    std::size_t chars() const { return chars_.back(); }
    bool empty() const { return size() == 0; }
    // Line feeds + 1.
    std::size_t line_count() const { return feeds_.back() + 1; }
    const kavrin_core::document::edit::Stats& stats() const { return totals_; }

    // The whole text, made by joining the chunks.
    std::string str() const;
    operator std::string() const { return str(); }
    // Bytes [pos, pos + n).
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const;
    // Characters [start, end), clamped.
    std::string text_between(std::size_t start, std::size_t end) const;
    // The whole text without copying, when it is one chunk.
    std::string_view flat() const;

    // Line `i` without its line feed (a copy: a line may run over many chunks).
    std::string line(std::size_t i) const;
    // The character offset line `i` starts at, and its characters without the line feed.
    std::size_t line_start(std::size_t i) const;
    std::size_t line_chars(std::size_t i) const;
    // The characters of every line in order, without its line feed.
    void for_each_line_chars(const std::function<void(std::size_t)>& each) const;
    // The line holding a character offset (a line's end belongs to it).
    std::size_t line_of(std::size_t offset) const;

    // Returns the characters inserted.
    std::size_t insert(std::size_t at, std::string_view text);
    void erase(std::size_t start, std::size_t end);

    friend bool operator==(const PlainText& a, std::string_view b) { return a.size() == b.size() && a.str() == b; }
    friend std::ostream& operator<<(std::ostream& os, const PlainText& t) { return os << t.str(); }

private:
    // What the counts need to know of a chunk's ends to join it to its neighbours.
    struct Edges {
        bool starts_in_word = false;  // no white space before the first letter or digit
        bool ends_in_word = false;    // a letter or digit after the last white space
        bool no_space = false;        // no white space at all
        bool starts_seen = false;     // something visible before the first line feed
        bool ends_seen = false;       // something visible after the last line feed
    };
    struct Chunk {
        std::string text;  // ends with a line feed, or inside a line longer than a chunk, or at the end
        std::size_t chars = 0;
        std::size_t feeds = 0;
        kavrin_core::document::edit::Stats stats;
        Edges edges;
    };
    bool whole_ = false;
    std::vector<Chunk> chunks_;
    // Prefix sums over the chunks: entry i is the total before chunk i.
    std::vector<std::size_t> bytes_, chars_, feeds_;
    kavrin_core::document::edit::Stats totals_;

    static std::vector<Chunk> split(std::string_view text, bool whole);
    static void count(Chunk& c);
    static Edges edges_of(std::string_view text);
    void reindex();
    // The totals: the chunks' counts less a word or a line counted on both sides of a join.
    void join_totals();
    // The chunk holding a character offset, or the one whose line feed count reaches `feeds`.
    std::size_t chunk_of_char(std::size_t offset) const;
    std::size_t chunk_of_line(std::size_t line) const;
    // Chunks [first, last] replaced by the text they hold with [from, to) bytes
    // of it replaced by `with`, cut again.
    void rewrite(std::size_t first, std::size_t last, std::size_t from, std::size_t to, std::string_view with);
};

}  // namespace kavrin_desktop::editor::plain
