/*
 * Shields the TOML parser from deep nesting and writes strings in TOML form. Before parsing, a
 * scanner walks the text byte by byte and adds up the levels given by the table header, the dotted
 * key and the open brackets, stopping at the first place past the limit. Only text that passes
 * reaches toml++, whose exception is turned into a returned error. Quoting is separate and shares
 * no state with the scanner.
 */
#include "core/toml_text.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrin_core::toml_text {

namespace {

// Reads the text once, skipping strings and comments, and follows how deep each key
// and container sits. It never fails on bad syntax: toml++ reports that afterwards.
class DepthScan {
public:
    explicit DepthScan(std::string_view text) : text_(text) {}

    std::optional<toml::source_position> run() {
        while (i_ < text_.size() && !deepest_) step();
        return deepest_;
    }

private:
    struct Frame {
        bool table;  // an inline table; else an array
        int depth;   // the container's own level
    };

    void step() {
        const char c = text_[i_];
        // Strings are skipped whole, so brackets, dots and hashes inside them never count as
        // structure.
        if (c == '"' || c == '\'') return skip_string(c);
        if (c == '#') return skip_to_line_end();
        if (c == '\n') {
            // A newline inside an open bracket continues the same value, so the key state is reset
            // only outside containers.
            if (frames_.empty()) start_line();
            return advance();
        }
        if (c == '[' && frames_.empty() && line_start_) return header();
        if (c != ' ' && c != '\t' && c != '\r') line_start_ = false;
        // Dots count only while a key is being read, so the value 1.5 adds no level. Under "[x.y]"
        // the key "a.b.c" starts from level 2: its first dot checks 4, its second 5, and the "="
        // sets the value level to 2 + 2 + 1 = 5.
        if (c == '.' && expect_key_) check(key_level() + ++key_parts_ + 1);
        if (c == '=' && expect_key_) {
            value_level_ = key_level() + key_parts_ + 1;
            check(value_level_);
            expect_key_ = false;
        } else if (c == '[' || c == '{') {
            // A container lies one level below the value it forms: in "a = [[1]]" the value level
            // is 1, the outer array 2 and the inner one 3.
            const int depth = value_level() + 1;
            check(depth);
            frames_.push_back({c == '{', depth});
            expect_key_ = c == '{';
            key_parts_ = 0;
        } else if ((c == ']' || c == '}') && !frames_.empty()) {
            frames_.pop_back();
            // After a closing bracket a new key can come only after a comma in an inline table or
            // on a new line, and both set this again.
            expect_key_ = false;
        } else if (c == ',' && !frames_.empty() && frames_.back().table) {
            expect_key_ = true;
            key_parts_ = 0;
        }
        advance();
    }

    // The level keys start from: the table header's, or the inline table's.
    int key_level() const { return frames_.empty() ? header_level_ : frames_.back().depth; }
    // The level of a value written here: after its key, or inside an array.
    int value_level() const {
        // An array answers with its own depth because `value_level_` may still hold the level of a
        // key inside an inline table that has already closed, as after the first element of "[{b =
        // 1}, [2]]".
        if (!frames_.empty() && !frames_.back().table) return frames_.back().depth;
        return value_level_;
    }

    void start_line() {
        line_start_ = true;
        expect_key_ = true;
        key_parts_ = 0;
    }

    // "[a.b.c]" or "[[a.b]]": the keys of the lines below sit as deep as its parts.
    void header() {
        // One name has no dot, so the count starts at 1 and "[a.b.c]" ends at 3. In "[[a.b]]" the
        // second bracket is passed like any other character.
        int parts = 1;
        advance();
        while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != ']' && !deepest_) {
            const char c = text_[i_];
            if (c == '"' || c == '\'') {
                skip_string(c);
                continue;
            }
            if (c == '.') check(++parts);
            advance();
        }
        header_level_ = parts;
        check(parts);
        skip_to_line_end();
    }

    void skip_string(char quote) {
        // Three quotes in a row open a multi-line string, which then ends only at three again; an
        // empty string has just two.
        const bool multi = text_.substr(i_, 3) == std::string(3, quote);
        const bool escapes = quote == '"';
        for (int n = multi ? 3 : 1; n > 0; --n) advance();
        while (i_ < text_.size()) {
            const char c = text_[i_];
            // Only double-quoted strings have escapes. The byte after the backslash is skipped
            // with it, so an escaped quote does not close the string.
            if (escapes && c == '\\') {
                advance();
                if (i_ < text_.size()) advance();
                continue;
            }
            if (!multi && c == '\n') return;  // unclosed: toml++ says so
            if (c == quote && (!multi || text_.substr(i_, 3) == std::string(3, quote))) {
                for (int n = multi ? 3 : 1; n > 0; --n) advance();
                return;
            }
            advance();
        }
    }

    void skip_to_line_end() {
        while (i_ < text_.size() && text_[i_] != '\n') advance();
    }

    void check(int depth) {
        // Keeps the first position found; the loops in `run` and `header` end once it is set.
        if (depth > MAX_DEPTH && !deepest_) deepest_ = toml::source_position{line_, column_};
    }

    void advance() {
        const auto byte = static_cast<unsigned char>(text_[i_++]);
        if (byte == '\n') {
            ++line_;
            column_ = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column_;  // columns count characters, not bytes
        }
    }

    std::string_view text_;
    std::size_t i_ = 0;
    toml::source_index line_ = 1, column_ = 1;
    std::vector<Frame> frames_;
    int header_level_ = 0;
    int value_level_ = 0;
    int key_parts_ = 0;
    bool expect_key_ = true;
    bool line_start_ = true;
    std::optional<toml::source_position> deepest_;
};

}  // namespace

std::optional<toml::source_position> too_deep(std::string_view text) { return DepthScan(text).run(); }

std::expected<toml::table, toml::parse_error> parse(std::string_view text) {
    if (auto at = too_deep(text)) {
        const std::string why = fmt::format("nested deeper than {} levels of keys, tables and arrays", MAX_DEPTH);
        return std::unexpected(toml::parse_error(why.c_str(), *at));
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        return std::unexpected(e);
    }
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        // Bytes from 0x80 up count as plain, so multi-byte characters are copied unchanged.
        if (u >= 0x20 && u != 0x7F && u != '"' && u != '\\') continue;
        // Plain bytes are copied in runs: for a"b the quote at index 1 flushes "a" and moves
        // `plain` to 2, and the append after the loop adds "b".
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (u) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: out += fmt::format("\\u{:04X}", static_cast<unsigned>(u));
        }
    }
    out.append(s, plain);
    out += '"';
    return out;
}

}  // namespace kavrin_core::toml_text
