#include "core/translate/segment.h"

#include <optional>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::translate {

namespace {

using utf8::decode;
using unicode::is_white_space;

// A byte range of the text with its length in characters.
struct Span {
    size_t start = 0;
    size_t end = 0;
    size_t chars = 0;
};

// Pass 1: pieces of text and the whitespace runs kept out of them.
struct Piece {
    bool keep;
    Span span;
};

std::vector<Piece> split_pieces(std::string_view text) {
    std::vector<Piece> pieces;
    Span piece;                   // text since the last kept run
    std::optional<Span> run;      // the whitespace run being read
    size_t line_feeds = 0;

    const auto close_run = [&](bool at_end) {
        const bool keep = run->start == 0 || at_end || line_feeds >= 2;
        if (keep) {
            if (piece.end > piece.start) pieces.push_back({false, piece});
            pieces.push_back({true, *run});
            piece = {run->end, run->end, 0};
        } else {
            piece.end = run->end;
            piece.chars += run->chars;
        }
        run.reset();
        line_feeds = 0;
    };

    for (size_t pos = 0; pos < text.size();) {
        const auto d = decode(text, pos);
        if (is_white_space(d.ch)) {
            if (!run) run = Span{pos, pos, 0};
            run->end = pos + d.len;
            ++run->chars;
            if (d.ch == U'\n') ++line_feeds;
        } else {
            if (run) close_run(false);
            piece.end = pos + d.len;
            ++piece.chars;
        }
        pos += d.len;
    }
    if (run) close_run(true);
    if (piece.end > piece.start) pieces.push_back({false, piece});
    return pieces;
}

struct MaybeSpan {
    Span span;
    bool set = false;

    explicit operator bool() const { return set; }
    Span* operator->() { return &span; }
    const Span* operator->() const { return &span; }
    const Span& operator*() const { return span; }
    MaybeSpan& operator=(const Span& s) {
        span = s;
        set = true;
        return *this;
    }
    void reset() { set = false; }
};

bool is_sentence_end(char32_t c) {
    return c == U'!' || c == U'.' || c == U':' || c == U';' || c == U'?' || c == U'\u2026';
}

// Pass 2: packs pieces into chunks of at most max_chars characters.
class ChunkPacker {
public:
    ChunkPacker(std::string_view text, size_t max_chars) : text_(text), max_chars_(max_chars) {}

    void add(const Piece& p) {
        if (p.keep) {
            if (current_) {
                separator_ = p.span;
            } else {
                out_.push_back(Segment::keep(slice(p.span)));
            }
            return;
        }
        const size_t c = p.span.chars;
        const size_t sep = separator_ ? separator_->chars : 0;
        if (current_ && current_->chars + sep + c <= max_chars_) {
            current_->end = p.span.end;
            current_->chars += sep + c;
            separator_.reset();
            return;
        }
        flush();
        if (c <= max_chars_) {
            current_ = p.span;
        } else {
            cut(p.span);
        }
    }

    std::vector<Segment> finish() {
        flush();
        return std::move(out_);
    }

private:
    std::string_view slice(const Span& s) const { return text_.substr(s.start, s.end - s.start); }

    void flush() {
        if (current_) out_.push_back(Segment::chunk(slice(*current_)));
        current_.reset();
        if (separator_) out_.push_back(Segment::keep(slice(*separator_)));
        separator_.reset();
    }

    // Cuts a piece above the limit into parts. The characters left are kept
    // as a running count, so every byte is read a bounded number of times.
    void cut(Span rest) {
        while (rest.chars > max_chars_) {
            // Look at the first max_chars + 1 characters. A cut is a byte
            // position and the number of characters before it.
            struct Cut { size_t pos; size_t chars; };
            std::optional<Cut> sentence_cut, word_cut;
            Cut hard_cut{rest.start, 0};
            bool prev_white = false;
            char32_t prev = 0;
            size_t pos = rest.start;
            for (size_t i = 0; i <= max_chars_; ++i) {
                if (i == max_chars_) hard_cut = {pos, i};
                const auto d = decode(text_, pos);
                const bool white = is_white_space(d.ch);
                if (white && i > 0 && !prev_white) {
                    word_cut = Cut{pos, i};
                    if (is_sentence_end(prev)) sentence_cut = Cut{pos, i};
                }
                prev_white = white;
                prev = d.ch;
                pos += d.len;
            }
            const Cut at = sentence_cut ? *sentence_cut : word_cut ? *word_cut : hard_cut;
            const Span part{rest.start, at.pos, at.chars};
            out_.push_back(Segment::chunk(slice(part)));

            Span gap{at.pos, at.pos, 0};
            while (gap.end < rest.end) {
                const auto d = decode(text_, gap.end);
                if (!is_white_space(d.ch)) break;
                gap.end += d.len;
                ++gap.chars;
            }
            if (gap.chars > 0) out_.push_back(Segment::keep(slice(gap)));
            rest = {gap.end, rest.end, rest.chars - part.chars - gap.chars};
        }
        out_.push_back(Segment::chunk(slice(rest)));
    }

    std::string_view text_;
    size_t max_chars_;
    // Plain flags beside the spans: std::optional<Span> trips a false
    // maybe-uninitialized warning in g++ 12.
    MaybeSpan current_;
    MaybeSpan separator_;
    std::vector<Segment> out_;
};

}  // namespace

std::vector<Segment> segment_text(std::string_view text, size_t max_chars) {
    ChunkPacker packer(text, max_chars == 0 ? 1 : max_chars);
    for (const Piece& p : split_pieces(text)) packer.add(p);
    return packer.finish();
}

}  // namespace kavrin_core::translate
