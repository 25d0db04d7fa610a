// The plain body's edit view: only the lines in view are laid out and drawn,
// each on its own (unchanged lines come from the galley cache), and the place
// of a line is the sum of the rows of the lines before it, kept in a tree. A
// long line is laid out in pieces, only those in view: when wrapping each
// piece has its rows in the tree, when not the pieces stand side by side.
#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/editor/plain.h"
#include "app/text/blink.h"
#include "app/text/context.h"
#include "app/text/paint.h"
#include "core/document/edit/chars.h"

namespace kavrin_desktop::editor::plain {

namespace edit = kavrin_core::document::edit;

namespace {


ImGuiID child_id(ImGuiID base, const char* name) { return ImHashStr(name, 0, base); }

// An empty line still has one piece, so it keeps a row of its own; kPiece characters make one
// piece and kPiece + 1 make two.
std::size_t pieces_of(std::size_t chars) { return chars == 0 ? 1 : (chars + kPiece - 1) / kPiece; }

std::size_t feeds(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// The text as the word moves read it: a window at a time near the caret.
class Reader final : public text::TextBuffer {
public:
    // Holds a reference, so a Reader must not outlive the text; the two editing methods do
    // nothing, as word moves just read.
    explicit Reader(const PlainText& t) : t_(t) {}
    bool is_mutable() const override { return false; }
    std::string_view as_str() const override { return t_.flat(); }
    std::string text_between(std::size_t start, std::size_t end) const override { return t_.text_between(start, end); }
    std::size_t insert_text(std::string_view, std::size_t) override { return 0; }
    void delete_char_range(std::size_t, std::size_t) override {}

private:
    const PlainText& t_;
};

// The end of a row where the caret can stand: before a wrapped row's trailing space.
std::size_t row_end(const text::Galley& g, std::size_t row) {
    const text::Row& r = g.rows[row];
    std::size_t col = r.glyphs.size();
    // A wrapped row of 10 glyphs ends at column 9; the last row, or one ended by a line feed, ends
    // at column 10.
    if (!r.ends_with_newline && row + 1 < g.rows.size() && col > 0) --col;
    return g.row_start(row) + col;
}

}  // namespace

// ---- rows ----

void PlainEditor::Rows::build() {
    // A Fenwick tree over the rows of the pieces: tree[i] sums as many entries, ending at the
    // i-th, as the lowest set bit of i says. Rows {1, 2, 1, 3} give tree {0, 1, 3, 1, 7}. Each
    // entry is passed on once to its parent, i plus that bit, so building takes one pass.
    const std::size_t n = rows.size();
    tree.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        tree[i + 1] += rows[i];
        const std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= n) tree[parent] += tree[i + 1];
    }
}

// line is an index into rows, which has one entry for each piece. The row count and the tree
// entries covering it change by delta, which may be negative, in a number of steps that grows with
// the logarithm of the pieces.
void PlainEditor::Rows::add(std::size_t line, long delta) {
    rows[line] = static_cast<std::uint32_t>(static_cast<long>(rows[line]) + delta);
    for (std::size_t i = line + 1; i < tree.size(); i += i & (~i + 1))
        tree[i] = static_cast<std::size_t>(static_cast<long>(tree[i]) + delta);
}

// Taking off the lowest bit walks down over ranges that do not overlap: before(3) on the example
// in build adds tree[3] and tree[2], 1 + 3 = 4. A line past the end gives the total.
std::size_t PlainEditor::Rows::before(std::size_t line) const {
    std::size_t sum = 0;
    for (std::size_t i = std::min(line, rows.size()); i > 0; i -= i & (~i + 1)) sum += tree[i];
    return sum;
}

// Walks down the tree by halving steps, taking a range when its rows fit in r. With rows {1, 2, 1,
// 3} and r = 3, the range of 4 (7 rows) is too long, the range of 2 (3 rows) fits and leaves 0, so
// piece 2 holds row 3. Pieces with 0 rows are passed over, which is why an unwrapped line is found
// by its first piece.
std::size_t PlainEditor::Rows::line_at(std::size_t r) const {
    // The most lines whose rows sum to at most r.
    std::size_t pos = 0, step = 1;
    while (step * 2 < tree.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (pos + step < tree.size() && tree[pos + step] <= r) {
            pos += step;
            r -= tree[pos];
        }
    return std::min(pos, rows.empty() ? 0 : rows.size() - 1);
}

std::size_t PlainEditor::Rows::line_of_piece(std::size_t piece) const {
    // first ends with the total count of pieces, which is left out so that the last line takes an
    // index beyond it.
    const auto it = std::upper_bound(first.begin(), first.end() - 1, piece);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - first.begin() - 1, 0));
}

std::size_t PlainEditor::rows_before(std::size_t line) const {
    return rows_.before(rows_.first[std::min(line, rows_.first.size() - 1)]);
}
std::size_t PlainEditor::total_rows() const { return rows_.before(rows_.rows.size()); }

std::uint32_t PlainEditor::estimate(std::size_t chars, float width) const {
    if (!wrap || !std::isfinite(width)) return 1;
    const float w = static_cast<float>(chars) * char_width_;
    // At 8 pixels a character, 100 characters in a width of 300 need 800 / 300 = 2.67, so 3 rows;
    // an empty line still gets 1.
    return static_cast<std::uint32_t>(std::max(1.0f, std::ceil(w / width)));
}

void PlainEditor::estimate_line(std::size_t chars, float width, std::vector<std::uint32_t>& rows,
                                std::vector<float>& widths) const {
    const std::size_t n = pieces_of(chars);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t c = std::min(kPiece, chars - std::min(chars, k * kPiece));
        // Without wrapping the pieces share one row, so the first counts 1 and the others 0, and
        // the line's sum stays 1.
        rows.push_back(wrap ? estimate(c, width) : (k == 0 ? 1u : 0u));
        widths.push_back(static_cast<float>(c) * char_width_);
    }
}

// Measures the whole text anew by character counts, without laying out a line. first gets the
// piece each line starts at plus a closing total, so line l owns the pieces from first[l] up to
// first[l + 1]. The width, zoom and flags used are kept for editor_view to compare.
void PlainEditor::estimate_rows(float width) {
    rows_.rows.clear();
    rows_.widths.clear();
    rows_.first.clear();
    rows_.rows.reserve(text.line_count());
    rows_.first.reserve(text.line_count() + 1);
    text.for_each_line_chars([&](std::size_t chars) {
        rows_.first.push_back(rows_.rows.size());
        estimate_line(chars, width, rows_.rows, rows_.widths);
    });
    rows_.first.push_back(rows_.rows.size());
    rows_.exact.assign(rows_.rows.size(), 0);
    rows_.build();
    rows_.width = width;
    rows_.zoom = zoom_;
    rows_.monospace = monospace;
    rows_.wrap = wrap;
}

// Called when the text already holds the new lines while rows_ still describes the old ones:
// old_count lines from first were replaced by new_count. Keeps rows, widths, exact, first and the
// tree in step without measuring the rest of the text.
void PlainEditor::lines_replaced(std::size_t first, std::size_t old_count, std::size_t new_count) {
    if (rows_.width < 0.0f || first + old_count >= rows_.first.size()) {
        // A negative width marks the rows as stale, and editor_view then estimates them all before
        // it draws.
        rows_.width = -1.0f;
        return;
    }
    const std::size_t u0 = rows_.first[first], u1 = rows_.first[first + old_count];
    std::vector<std::uint32_t> rows;
    std::vector<float> widths;
    std::vector<std::size_t> starts;
    bool same = old_count == new_count;
    for (std::size_t l = first; l < first + new_count; ++l) {
        starts.push_back(u0 + rows.size());
        // The arrays can stay in place only if each line begins at the same piece as before and
        // the pieces come to the same number.
        same = same && starts.back() == rows_.first[l];
        estimate_line(text.line_chars(l), rows_.width, rows, widths);
    }
    same = same && rows.size() == u1 - u0;
    if (same) {
        // A line of one piece is measured again; the pieces of a longer one keep
        // their rows until they are laid out, so what is in view does not jump.
        for (std::size_t l = first; l < first + new_count; ++l) {
            const std::size_t u = rows_.first[l];
            if (rows_.first[l + 1] != u + 1) continue;
            rows_.exact[u] = 0;
            rows_.widths[u] = widths[u - u0];
            rows_.add(u, static_cast<long>(rows[u - u0]) - static_cast<long>(rows_.rows[u]));
        }
        return;
    }
    if (old_count == 1 && new_count == 1) {
        // A long line gaining or losing a piece keeps what its earlier pieces measured.
        const std::size_t keep = std::min(rows.size(), u1 - u0) - 1;
        for (std::size_t k = 0; k < keep; ++k) {
            rows[k] = rows_.rows[u0 + k];
            widths[k] = rows_.widths[u0 + k];
        }
    }
    const auto a = static_cast<std::ptrdiff_t>(u0), b = static_cast<std::ptrdiff_t>(u1);
    rows_.rows.erase(rows_.rows.begin() + a, rows_.rows.begin() + b);
    rows_.rows.insert(rows_.rows.begin() + a, rows.begin(), rows.end());
    rows_.widths.erase(rows_.widths.begin() + a, rows_.widths.begin() + b);
    rows_.widths.insert(rows_.widths.begin() + a, widths.begin(), widths.end());
    rows_.exact.erase(rows_.exact.begin() + a, rows_.exact.begin() + b);
    rows_.exact.insert(rows_.exact.begin() + a, rows.size(), 0);
    const auto at = static_cast<std::ptrdiff_t>(first);
    rows_.first.erase(rows_.first.begin() + at, rows_.first.begin() + at + static_cast<std::ptrdiff_t>(old_count));
    rows_.first.insert(rows_.first.begin() + at, starts.begin(), starts.end());
    // Line starts after the change move by the pieces gained or lost, the closing total with them.
    const long delta = static_cast<long>(rows.size()) - static_cast<long>(u1 - u0);
    for (std::size_t l = first + new_count; l < rows_.first.size(); ++l)
        rows_.first[l] = static_cast<std::size_t>(static_cast<long>(rows_.first[l]) + delta);
    rows_.build();
}

PlainEditor::Piece PlainEditor::piece(std::size_t index) const {
    Piece p;
    p.line = rows_.line_of_piece(index);
    p.index = index - rows_.first[p.line];
    const std::size_t start = text.line_start(p.line);
    const std::size_t chars = text.line_chars(p.line);
    const std::size_t from = std::min(p.index * kPiece, chars);
    p.start = start + from;
    p.chars = std::min(kPiece, chars - from);
    return p;
}

std::size_t PlainEditor::piece_of(std::size_t offset) const {
    const std::size_t line = text.line_of(offset);
    const std::size_t n = rows_.first[line + 1] - rows_.first[line];
    // A line of exactly kPiece characters has one piece, and the division gives 1 for the caret at
    // its end, so the result is held to the last piece. Inside a longer line an offset on a border
    // goes to the later piece.
    return rows_.first[line] + std::min((offset - text.line_start(line)) / kPiece, n - 1);
}

// The place of a piece's top left corner, counted from the start of the text. Laying out an
// earlier piece can move it, since piece_galley corrects the rows and widths summed here.
ImVec2 PlainEditor::piece_origin(std::size_t index) const {
    const float row_h = kTextSize * zoom_ * kLineHeight;
    if (wrap) return ImVec2(0.0f, static_cast<float>(rows_.before(index)) * row_h);
    const std::size_t first = rows_.first[rows_.line_of_piece(index)];
    float x = 0.0f;
    for (std::size_t i = first; i < index; ++i) x += rows_.widths[i];
    return ImVec2(x, static_cast<float>(rows_.before(first)) * row_h);
}

std::pair<std::size_t, float> PlainEditor::piece_at_x(std::size_t line, float x) const {
    float at = 0.0f;
    const std::size_t last = rows_.first[line + 1] - 1;
    // An x left of the text gives the first piece and one beyond the end the last, whose width is
    // not asked for. at is where the piece begins.
    for (std::size_t i = rows_.first[line]; i < last; at += rows_.widths[i], ++i)
        if (x < at + rows_.widths[i]) return {i, at};
    return {last, at};
}

float PlainEditor::line_width(std::size_t line) const {
    float w = 0.0f;
    for (std::size_t i = rows_.first[line]; i < rows_.first[line + 1]; ++i) w += rows_.widths[i];
    return w;
}

text::LayoutJob PlainEditor::line_job(std::size_t line, float wrap_width) const {
    const std::size_t from = text.line_start(line);
    return piece_job(from, from + text.line_chars(line), wrap_width);
}

// Makes the layout of characters [from, to) with the hits lit. hits must be in order and not
// overlap: the search finds the first that ends after from, and the plain text between two hits is
// taken from last, the byte where the previous one ended.
text::LayoutJob PlainEditor::piece_job(std::size_t from, std::size_t to, float wrap_width) const {
    const std::string piece = text.text_between(from, to);
    const std::string_view t = piece;
    const text::TextFormat base = base_format();
    text::LayoutJob job;
    auto first = std::lower_bound(hits.begin(), hits.end(), from,
                                  [](const CharRange& h, std::size_t at) { return h.end <= at; });
    std::size_t last = 0;
    for (auto it = first; it != hits.end() && it->start < to; ++it) {
        if (it->end <= from) continue;
        // A hit running over a piece's border is clipped, so each piece lights its own part; with
        // from 100, a hit [95, 104) becomes [0, 4).
        const std::size_t offsets[2] = {std::max(it->start, from) - from, std::min(it->end, to) - from};
        const std::vector<std::size_t> b = char_to_bytes(t, offsets);
        if (b[0] > last) job.append(t.substr(last, b[0] - last), 0.0f, base);
        text::TextFormat lit = base;
        lit.background = static_cast<std::size_t>(it - hits.begin()) == current ? kCurrentHit : kHit;
        job.append(t.substr(b[0], b[1] - b[0]), 0.0f, lit);
        last = b[1];
    }
    if (last < t.size() || job.sections.empty()) job.append(t.substr(last), 0.0f, base);
    job.wrap_width = wrap ? wrap_width : std::numeric_limits<float>::infinity();
    return job;
}

// Lays out one piece and, as a side effect, replaces its estimate by what was measured: rows in
// the tree when wrapping, the width when not. Pieces below can therefore move when one above is
// laid out.
std::shared_ptr<const text::Galley> PlainEditor::piece_galley(text::Context& ui, std::size_t index, float width) {
    const Piece p = piece(index);
    auto g = ui.layout(piece_job(p.start, p.start + p.chars, width));
    if (index < rows_.rows.size()) {
        if (wrap) {
            const auto n = static_cast<long>(g->rows.size());
            if (n != static_cast<long>(rows_.rows[index])) rows_.add(index, n - static_cast<long>(rows_.rows[index]));
        } else {
            rows_.widths[index] = g->rect.Max.x;
        }
        rows_.exact[index] = 1;
    }
    return g;
}

// ---- editing ----

void PlainEditor::apply(const Change& c, bool forward) {
    const std::string& out = forward ? c.removed : c.inserted;
    const std::string& in = forward ? c.inserted : c.removed;
    const std::size_t first = text.line_of(c.at);
    text.erase(c.at, c.at + edit::count_chars(out));
    text.insert(c.at, in);
    // A text with k feeds touches k + 1 lines: replacing "a\nb" by "x" turns 2 lines into 1.
    lines_replaced(first, feeds(out) + 1, feeds(in) + 1);
    dirty = true;
    ++revision;
}

// Replaces [start, end), leaves the caret after the inserted text and records the change for undo.
// Bounds past the end are clamped, and inserting nothing into an empty range is dropped, so it
// neither marks the text dirty nor clears the redo list.
void PlainEditor::edit(std::size_t start, std::size_t end, std::string_view inserted, EditKind kind) {
    if (large || locked) return;
    end = std::min(end, text.chars());
    start = std::min(start, end);
    if (start == end && inserted.empty()) return;
    // The removed text has to be read before apply erases it, and c is moved into the history only
    // after apply has used it.
    Change c{start, text.text_between(start, end), std::string(inserted)};
    const text::CursorRange before = cursor;
    apply(c, true);
    const std::size_t at = start + edit::count_chars(inserted);
    cursor = {at, at};
    history.record(kind, std::move(c), before, cursor);
}

bool PlainEditor::undo(bool redo) {
    if (large || locked) return false;
    const Step* step = redo ? history.redo() : history.undo();
    if (!step) return false;
    if (redo) {
        for (const Change& c : step->changes) apply(c, true);
        cursor = step->after;
    } else {
        // Each offset counts in the text the changes before it had made. After typing a at 0 and b
        // at 1, undo must take b away first.
        for (auto it = step->changes.rbegin(); it != step->changes.rend(); ++it) apply(*it, false);
        cursor = step->before;
    }
    const std::size_t len = text.chars();
    cursor = {std::min(cursor.anchor, len), std::min(cursor.caret, len)};
    return true;
}

// Moves the caret by dir rows, or by pixels when that is not zero, and returns the new offset. The
// target is a row of the whole text, which line_at turns into a piece; that piece is laid out and
// x picks the place in its row.
std::size_t PlainEditor::vertical(text::Context& ui, int dir, float pixels, float width) {
    const float row_h = kTextSize * zoom_ * kLineHeight;
    const std::size_t at = piece_of(cursor.caret);
    const std::size_t start = piece(at).start;
    auto g = piece_galley(ui, at, width);
    const text::RowCursor rc = g->cursor_of(cursor.caret - start);
    const ImVec2 origin = piece_origin(at);
    // The first move of a run sets x and later ones reuse it, so passing over a short line does
    // not lose the column; key resets it on other keys.
    const float x = desired_x_.value_or(origin.x + g->caret_rect(cursor.caret - start).Min.x);
    desired_x_ = x;
    long target = static_cast<long>(std::lround(origin.y / row_h)) + static_cast<long>(rc.row);
    if (pixels != 0.0f) target += static_cast<long>(std::lround(pixels / row_h));
    else target += dir;
    if (target < 0) return 0;
    if (static_cast<std::size_t>(target) >= total_rows()) return text.chars();
    std::size_t to = rows_.line_at(static_cast<std::size_t>(target));
    if (!wrap) to = piece_at_x(rows_.line_of_piece(to), x).first;
    auto tg = piece_galley(ui, to, width);
    const ImVec2 to_origin = piece_origin(to);
    // The tree may have learnt the piece's real rows just now: stay inside it.
    const std::size_t top = static_cast<std::size_t>(std::lround(to_origin.y / row_h));
    // top may have moved below target, and an unsigned difference would wrap, so it is held at 0.
    const std::size_t row = std::min<std::size_t>(static_cast<std::size_t>(target) - std::min<std::size_t>(top, target),
                                                  tg->rows.size() - 1);
    return piece(to).start + tg->offset_in_row(row, x - to_origin.x);
}

// A true return makes handle_keys bring the caret into view and restart its blinking. The
// selection is clamped first, since the text may have become shorter since the last key.
bool PlainEditor::key(text::Context& ui, const text::Event& e, float width, float page) {
    using text::Key;
    const bool shift = e.mods.shift;
    const bool ctrl = e.mods.command;
    const std::size_t len = text.chars();
    text::CursorRange& c = cursor;
    c.caret = std::min(c.caret, len);
    c.anchor = std::min(c.anchor, len);
    const bool keep_x = e.key == Key::ArrowUp || e.key == Key::ArrowDown || e.key == Key::PageUp || e.key == Key::PageDown;
    if (!keep_x) desired_x_.reset();
    const Reader reader(text);
    auto move_to = [&](std::size_t to) {
        c.caret = to;
        if (!shift) c.anchor = to;
        return true;
    };
    auto erase = [&](std::size_t a, std::size_t b) {
        if (a >= b) return false;
        edit(a, b, {}, EditKind::Deleting);
        return true;
    };
    auto row_of_caret = [&] {
        const std::size_t at = piece_of(c.caret);
        const std::size_t start = piece(at).start;
        auto g = piece_galley(ui, at, width);
        return std::tuple{start, g, g->cursor_of(c.caret - start).row};
    };
    // One step by the caret's piece: over a shaped cluster whole, else one character.
    auto step = [&](bool right) {
        const std::size_t at = piece_of(c.caret);
        const std::size_t start = piece(at).start;
        const auto g = piece_galley(ui, at, width);
        const std::size_t local = c.caret - start;
        // At the end of a line the galley has nothing to step over, so the caret goes one
        // character on, past the line feed.
        if (right) return local < g->chars ? start + g->step_right(local) : std::min(c.caret + 1, len);
        return local > 0 ? start + g->step_left(local) : (c.caret > 0 ? c.caret - 1 : 0);
    };
    switch (e.key) {
        case Key::ArrowLeft:
            if (!shift && !c.empty() && !ctrl) return move_to(c.min());
            return move_to(ctrl ? text::word_left(reader, c.caret) : step(false));
        case Key::ArrowRight:
            if (!shift && !c.empty() && !ctrl) return move_to(c.max());
            return move_to(ctrl ? text::word_right(reader, c.caret, len) : step(true));
        case Key::ArrowUp: return move_to(vertical(ui, -1, 0.0f, width));
        case Key::ArrowDown: return move_to(vertical(ui, 1, 0.0f, width));
        case Key::PageUp: return move_to(vertical(ui, 0, -page, width));
        case Key::PageDown: return move_to(vertical(ui, 0, page, width));
        case Key::Home: {
            if (ctrl) return move_to(0);
            // A row of an unwrapped piece is just a part of the line, so the line's start comes
            // from the text.
            if (!wrap) return move_to(text.line_start(text.line_of(c.caret)));
            const auto [start, g, row] = row_of_caret();
            return move_to(start + g->row_start(row));
        }
        case Key::End: {
            if (ctrl) return move_to(len);
            if (!wrap) {
                const std::size_t line = text.line_of(c.caret);
                return move_to(text.line_start(line) + text.line_chars(line));
            }
            const auto [start, g, row] = row_of_caret();
            return move_to(start + row_end(*g, row));
        }
        case Key::A:
            if (!ctrl) return false;
            c = {0, len};
            return true;
        case Key::Z: return ctrl && undo(shift);
        case Key::Y: return ctrl && undo(true);
        case Key::Backspace:
            if (!c.empty()) return erase(c.min(), c.max());
            return erase(ctrl ? text::word_left(reader, c.caret) : (c.caret > 0 ? c.caret - 1 : 0), c.caret);
        case Key::Delete:
            if (!c.empty()) return erase(c.min(), c.max());
            return erase(c.caret, ctrl ? text::word_right(reader, c.caret, len) : std::min(c.caret + 1, len));
        case Key::Enter:
            if (ctrl) return false;
            edit(c.min(), c.max(), "\n", EditKind::Typing);
            return true;
        case Key::Tab: {
            if (ctrl) return false;
            if (!shift) {
                edit(c.min(), c.max(), "\t", EditKind::Typing);
                return true;
            }
            // One leading tab, or up to four leading spaces, of the caret's line.
            const std::size_t start = text.line_start(text.line_of(c.caret));
            // The four characters may reach into the next line, but a line feed is no space and
            // ends the count.
            const std::vector<char32_t> head = text::decode_chars(text.text_between(start, std::min(start + 4, len)));
            std::size_t n = 0;
            if (!head.empty() && head[0] == U'\t') n = 1;
            else
                while (n < head.size() && head[n] == U' ') ++n;
            if (n == 0) return false;
            // edit leaves the caret at the start of the line, so the selection is put back by
            // hand. With start 10 and n 4, offset 16 becomes 12, 12 becomes 10 and 5 stays.
            const text::CursorRange before = c;
            edit(start, start + n, {}, EditKind::Other);
            auto shift_back = [&](std::size_t p) { return p >= start + n ? p - n : std::min(p, start); };
            c = {shift_back(before.anchor), shift_back(before.caret)};
            return true;
        }
        default: return false;
    }
}

void PlainEditor::handle_keys(text::Context& ui, float width, float page) {
    bool moved = false;
    for (const text::Event& e : ui.input().events()) {
        switch (e.kind) {
            case text::Event::Kind::Text: {
                // Control bytes are dropped; the cast keeps bytes from 0x80 up, the parts of
                // longer UTF-8 characters, which a signed char would make negative.
                std::string clean;
                for (char ch : e.text)
                    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) clean += ch;
                if (clean.empty() || large || locked) break;
                edit(cursor.min(), cursor.max(), clean, EditKind::Typing);
                desired_x_.reset();
                moved = true;
                break;
            }
            case text::Event::Kind::Copy:
            case text::Event::Kind::Cut:
                if (!cursor.empty()) {
                    ui.input().clipboard().set(text.text_between(cursor.min(), cursor.max()));
                    if (e.kind == text::Event::Kind::Cut) {
                        edit(cursor.min(), cursor.max(), {}, EditKind::Other);
                        moved = true;
                    }
                }
                break;
            case text::Event::Kind::Paste: {
                // The text keeps single line feeds: pasted carriage returns are dropped.
                std::string clean = e.text;
                std::erase(clean, '\r');
                edit(cursor.min(), cursor.max(), clean, EditKind::Other);
                desired_x_.reset();
                moved = true;
                break;
            }
            case text::Event::Kind::Key:
                if (e.pressed) moved |= key(ui, e, width, page);
                break;
            default: break;
        }
    }
    if (moved) {
        scroll_to_caret_ = true;
        blink_since_ = ImGui::GetTime();
    }
}

// Runs one frame in a fixed order: measure if the settings changed, take a selection asked for,
// then the mouse and the keys, then clamp the caret, draw the pieces in view, draw the page behind
// them, and last set the scroll. Input comes before drawing so that an edit shows in the same
// frame, and the scroll comes last as it needs the rows as laid out.
void PlainEditor::editor_view(text::Context& ui) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = ImGui::GetIO();
    ImGui::BeginChild(child_id(id, "scroll"), ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float visible = ImGui::GetWindowHeight();
    ImGui::Dummy(ImVec2(0, kPageGap));
    const float margin = std::trunc(37.333336f * zoom_);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float page_x = origin.x + kPageGap;
    const float avail = ImGui::GetContentRegionAvail().x - 2 * kPageGap;
    const float width = std::max(avail - 2 * margin - kPageGap, 24.0f);
    const float wrap_width = wrap ? width : std::numeric_limits<float>::infinity();
    const float row_h = kTextSize * zoom_ * kLineHeight;
    const float min_height = std::max(visible - kPageGap - 2 * margin, 24.0f * row_h);
    const ImVec2 text_pos(page_x + margin, origin.y + margin);

    // Unwrapped, the width is infinite and equal to itself, so resizing the window costs no new
    // estimate. The check on the line count catches a text whose lines no longer match the rows.
    if (rows_.width != wrap_width || rows_.zoom != zoom_ || rows_.monospace != monospace || rows_.wrap != wrap ||
        rows_.first.size() != text.line_count() + 1) {
        const text::TextFormat f = base_format();
        char_width_ = ui.metrics().advance(ui.metrics().font(f.family, f.size), U'n');
        estimate_rows(wrap_width);
        widest_ = 0.0f;
    }

    // Focus and a selection asked for from outside (the find bar, a test).
    if (auto asked = text::take_select_request(ui, id)) {
        cursor = *asked;
        ImGui::SetActiveID(id, window);
        ImGui::SetFocusID(id, window);
        ImGui::FocusWindow(window);
        scroll_to_caret_ = true;
        blink_since_ = ImGui::GetTime();
    }

    // The place of a point: the line under it laid out, then the glyph edge nearest.
    auto offset_at = [&](ImVec2 p) {
        const float y = std::max(p.y - text_pos.y, 0.0f);
        // Below the last line (its empty rest of the page, the bottom padding): the end.
        if (y >= static_cast<float>(total_rows()) * row_h) return text.chars();
        std::size_t at = rows_.line_at(static_cast<std::size_t>(y / row_h));
        if (!wrap) at = piece_at_x(rows_.line_of_piece(at), p.x - text_pos.x).first;
        auto lg = piece_galley(ui, at, wrap_width);
        const ImVec2 o = piece_origin(at);
        return piece(at).start + lg->offset_at(ImVec2(p.x - text_pos.x - o.x, y - o.y));
    };

    const float content = std::max(static_cast<float>(total_rows()) * row_h, min_height);
    const ImRect area(text_pos, ImVec2(text_pos.x + std::max(width, widest_), text_pos.y + content));
    ImGui::ItemSize(area);
    ImGui::ItemAdd(area, id);
    ui.note_item(id, area);
    if (!large) {
        // The whole page takes clicks, its padding round the text too: a click there
        // keeps the focus and puts the caret at the nearest place in the text.
        const ImRect page_area(ImVec2(page_x, origin.y),
                               ImVec2(page_x + std::max(avail, std::max(width, widest_) + 2 * margin),
                                      origin.y + content + 2 * margin));
        const bool hovered = ImGui::ItemHoverable(page_area, id);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        if (hovered && io.MouseClicked[0]) {
            ImGui::SetActiveID(id, window);
            ImGui::SetFocusID(id, window);
            ImGui::FocusWindow(window);
            const std::size_t at = offset_at(io.MousePos);
            // A double click takes the word at the point, with the anchor at its start. A single
            // click with shift keeps the anchor and so extends the selection.
            if (io.MouseClickedCount[0] == 2) {
                const auto [a, b] = text::word_near(Reader(text), at, text.chars());
                cursor = {a, b};
            } else {
                cursor.caret = at;
                if (!io.KeyShift) cursor.anchor = at;
            }
            desired_x_.reset();
            blink_since_ = ImGui::GetTime();
        } else if (g.ActiveId == id && io.MouseDown[0] && !io.MouseClicked[0] && io.MouseDragMaxDistanceSqr[0] > 1.0f &&
                   io.MouseClickedCount[0] < 2) {
            // The pointer must have moved by more than a pixel, so a plain click does not turn
            // into a drag, and a double click keeps its word while the button is down.
            cursor.caret = offset_at(io.MousePos);
        }
        if (g.ActiveId == id && io.MouseClicked[0] && !hovered) ImGui::ClearActiveID();
    }
    // Read after the mouse, so a click that takes or gives up the focus counts in this frame.
    const bool focused = g.ActiveId == id;
    if (focused) {
        // ImGui lets go of an active item that is not kept alive in a frame, and the focus here
        // has to outlast the mouse button.
        ImGui::KeepAliveID(id);
        g.ActiveIdAllowOverlap = !io.MouseDown[0];
        g.ActiveIdUsingKeyInputMask = ~static_cast<ImU64>(0);
        g.WantTextInputNextFrame = 1;
        if (!large) handle_keys(ui, wrap_width, 400.0f);
    }
    // A change the rows could not follow (a whole new text) is measured again before drawing.
    if (rows_.width < 0.0f || rows_.first.size() != text.line_count() + 1) estimate_rows(wrap_width);
    const std::size_t len = text.chars();
    cursor = {std::min(cursor.anchor, len), std::min(cursor.caret, len)};

    // The lines in view, the page behind them.
    ImDrawList* list = window->DrawList;
    // The page's size is known only after the pieces are laid out, so the text goes to channel 1
    // first and the page to channel 0 afterwards; the merge puts the page behind.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    shown.clear();
    const ImRect clip = window->ClipRect;
    const float first_row = std::max(0.0f, (clip.Min.y - text_pos.y) / row_h);
    const std::size_t caret_piece = piece_of(cursor.caret);
    std::optional<ImRect> caret;
    // Lays out and draws a piece at a place; returns its galley.
    auto draw = [&](std::size_t index, ImVec2 at) {
        auto lg = piece_galley(ui, index, wrap_width);
        const Piece p = piece(index);
        if (focused && !cursor.empty() && cursor.max() >= p.start && cursor.min() <= p.start + lg->chars) {
            const std::size_t a = std::max(cursor.min(), p.start) - p.start;
            const std::size_t b = std::min(cursor.max(), p.start + lg->chars) - p.start;
            text::paint_selection(list, at, *lg, {a, b});
        }
        text::paint_galley(list, at, *lg, ui);
        if (index == caret_piece) {
            const ImRect r = lg->caret_rect(cursor.caret - p.start);
            caret = ImRect(r.Min.x + at.x, r.Min.y + at.y, r.Max.x + at.x, r.Max.y + at.y);
        }
        shown.emplace_back(p.line, lg);
        return lg;
    };
    std::size_t index = rows_.line_at(static_cast<std::size_t>(first_row));
    if (wrap) {
        for (float y = text_pos.y + piece_origin(index).y; index < rows_.rows.size() && y < clip.Max.y; ++index) {
            auto lg = draw(index, ImVec2(text_pos.x, y));
            widest_ = std::max(widest_, lg->rect.Max.x);
            // Goes on by the rows just laid out, not by the estimate, so pieces neither overlap
            // nor leave a gap.
            y += static_cast<float>(lg->rows.size()) * row_h;
        }
    } else {
        std::size_t line = rows_.line_of_piece(index);
        for (float y = text_pos.y + piece_origin(rows_.first[line]).y; line < text.line_count() && y < clip.Max.y;
             ++line, y += row_h) {
            // Pieces left of the view are passed by their advances, laid out or estimated.
            float x = text_pos.x;
            for (std::size_t i = rows_.first[line]; i < rows_.first[line + 1] && x < clip.Max.x; ++i) {
                if (x + rows_.widths[i] >= clip.Min.x) draw(i, ImVec2(x, y));
                // draw has put the measured width in widths[i], so the next piece starts where
                // this one really ends.
                x += rows_.widths[i];
            }
            widest_ = std::max(widest_, line_width(line));
        }
    }
    if (focused) {
        const double now = ImGui::GetTime();
        if (caret && text::caret_shown(now, blink_since_))
            list->AddLine(caret->Min, ImVec2(caret->Min.x, caret->Max.y), kInk, 1.5f);
        ui.request_repaint_after(text::until_blink(now, blink_since_));
    }
    const float height = std::max(static_cast<float>(total_rows()) * row_h, min_height);
    const ImRect page(ImVec2(page_x, origin.y),
                      ImVec2(page_x + std::max(avail, std::max(width, widest_) + 2 * margin), origin.y + height + 2 * margin));
    list->ChannelsSetCurrent(0);
    list->AddRectFilled(page.Min, page.Max, IM_COL32_WHITE);
    list->AddRect(page.Min, page.Max, ImGui::GetColorU32(ImGuiCol_Border));
    list->ChannelsMerge();
    // The cursor is set below the page and the dummy covers its width, so that the scroll range
    // takes in the whole page and its gap.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, page.Max.y));
    ImGui::Dummy(ImVec2(page.GetWidth() + 2 * kPageGap, kPageGap));

    // A place to bring into view: the caret after a move, a match asked for.
    std::optional<std::size_t> target;
    if (reveal) target = std::min(*reveal, len);
    else if (scroll_to_caret_ && focused) target = cursor.caret;
    if (target) {
        const std::size_t at = piece_of(*target);
        auto lg = piece_galley(ui, at, wrap_width);
        const ImRect r = lg->caret_rect(*target - piece(at).start);
        const ImVec2 o = piece_origin(at);
        const float y = text_pos.y + o.y + r.GetCenter().y;
        const float x = text_pos.x + o.x + r.Min.x;
        // A match asked for is put in the middle even if it is in view; the caret scrolls the view
        // only when it lies outside, so typing in view does not make the text jump.
        if (reveal || y < window->InnerRect.Min.y || y > window->InnerRect.Max.y)
            ImGui::SetScrollFromPosY(y - window->Pos.y, 0.5f);
        if (reveal || x < window->InnerRect.Min.x || x > window->InnerRect.Max.x)
            ImGui::SetScrollFromPosX(x - window->Pos.x, 0.5f);
        // Both wishes are used up here; left standing, they would pull the view back on later
        // frames.
        reveal.reset();
        scroll_to_caret_ = false;
    }
    ImGui::EndChild();
}

}  // namespace kavrin_desktop::editor::plain
