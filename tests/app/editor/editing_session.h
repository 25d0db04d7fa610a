// A random editing session on the rich editor, step by step compared with a
// new editor of the same document: pages, footnote places, table row heights,
// every shown row's place and the counts. The tests run it briefly; the
// editing soak benchmark runs it long.
#pragma once

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/rich.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/stats.h"
#include "tests/app/editor/rich_harness.h"

namespace kavrin_test::editing {

namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace rich = kavrin_desktop::editor::rich;
using rich::StoryId;
using rich::StorySelection;

inline doc::Paragraph para(std::string t) { return doc::Paragraph::plain(std::move(t)); }

// `sections` times: headings, prose of varied length with footnote references,
// a list, and a table with a merged cell, a row skipping a grid column and
// cells of several paragraphs; a page break now and then.
inline doc::Document document(int sections) {
    doc::Document d;
    for (int s = 0; s < sections; ++s) {
        doc::Paragraph heading = para("Bo'lim " + std::to_string(s));
        heading.format.role = doc::Role::heading(1);
        d.blocks.emplace_back(std::move(heading));
        for (int i = 0; i < 7; ++i) {
            std::string text;
            for (int k = 0; k <= (s + i) % 6; ++k) text += "So'z birikmasi va gap " + std::to_string(i) + ". ";
            doc::Paragraph p = para(text);
            if ((s + i) % 4 == 1) {
                p.runs.push_back(doc::Run::note_run(d.notes.size()));
                p.runs.push_back(doc::Run::text_run(" davomi."));
                std::vector<doc::Paragraph> note{para("Izoh " + std::to_string(d.notes.size()))};
                if (i % 2 == 0) note.push_back(para("Izohning ikkinchi qatori, uzunroq yozilgan."));
                d.notes.push_back(doc::Note{std::move(note), std::nullopt});
            }
            d.blocks.emplace_back(std::move(p));
        }
        for (int i = 0; i < 3; ++i) {
            doc::Paragraph item = para("Ro'yxat bandi " + std::to_string(i));
            item.format.list = doc::ListItem{doc::ListKind::Bullet, 0};
            d.blocks.emplace_back(std::move(item));
        }
        doc::Table t = doc::Table::grid(3, 3);
        t.widths = {120.0f, 200.0f, 90.0f};
        t.rows[0].cells.pop_back();
        t.rows[0].cells[0].span = 2;  // merged over two grid columns
        t.rows[0].cells[0].paragraphs = {para("Birlashgan katak"), para("ikki qator")};
        t.rows[1].cells.erase(t.rows[1].cells.begin());
        t.rows[1].skip_before = 1;  // the first grid column left empty
        t.rows[1].cells[1].paragraphs = {para("a"), para("b"), para("c")};
        t.rows[2].cells[2].paragraphs = {para("tor ustunda bir necha qatorga bo'linadigan uzun matn")};
        d.blocks.emplace_back(std::move(t));
        for (int i = 0; i < 2; ++i) d.blocks.emplace_back(para("Jadvaldan keyin " + std::to_string(i) + "."));
        if (s % 3 == 2) d.blocks.emplace_back(doc::PageBreak{});
    }
    d.blocks.emplace_back(para("Oxiri."));
    return d;
}

// What a new editor of `d` shows once its measures settled, laid out whole every frame.
struct Reference {
    explicit Reference(doc::Document d, ImVec2 size, std::optional<StoryId> focus) : h(std::move(d)) {
        h.size = size;
        ImGui::GetIO().DisplaySize = size;
        h.editor.focus = focus;
        for (int i = 0; i < 8; ++i) {
            h.editor.body_cache.invalidate();
            h.editor.flow_memos.clear();
            h.frame();
            if (!h.repaint && i > 0) break;
        }
    }
    Harness h;
};

inline bool near(float a, float b) { return std::fabs(a - b) <= 0.05f; }

// Where the shown rows, pages, footnotes and table rows of `h` differ from a
// new editor's; empty when they do not.
inline std::string differences(Harness& h) {
    std::ostringstream out;
    Reference fresh(rich::Document(h.editor.document), h.size, h.editor.focus);
    const rich::FrameInfo& a = h.editor.frame;
    const rich::FrameInfo& b = fresh.h.editor.frame;
    if (a.page_count != b.page_count) out << "pages " << a.page_count << " vs " << b.page_count << "; ";
    if (a.notes != b.notes) {
        out << "footnote places (page, footnote):";
        for (const auto& [page, note] : a.notes) out << " (" << page << ", " << note << ")";
        out << " vs";
        for (const auto& [page, note] : b.notes) out << " (" << page << ", " << note << ")";
        out << "; ";
    }
    // The row heights of the tables shown: one left out of view since its blocks moved is
    // measured again when it comes into view.
    const auto& blocks = h.editor.document.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const bool shown = std::ranges::any_of(a.shown, [&](const rich::ShownStory& s) {
            const auto* c = std::get_if<StoryId::Cell>(&s.story.kind);
            return c && c->block == i;
        });
        const auto* t = shown ? std::get_if<doc::Table>(&blocks[i]) : nullptr;
        for (std::size_t r = 0; t && r < t->rows.size(); ++r) {
            const auto x = a.row_heights.find({i, r});
            const auto y = b.row_heights.find({i, r});
            if (x == a.row_heights.end() || y == b.row_heights.end() || !near(x->second, y->second))
                out << "table " << i << " row " << r << " height "
                    << (x == a.row_heights.end() ? -1.0f : x->second) << " vs "
                    << (y == b.row_heights.end() ? -1.0f : y->second) << "; ";
        }
    }
    std::size_t compared = 0;
    for (const rich::ShownStory& shown : a.shown) {
        const auto other = std::ranges::find_if(b.shown, [&](const rich::ShownStory& s) { return s.story == shown.story; });
        if (other == b.shown.end()) continue;
        ++compared;
        const auto& x = shown.galley->rows;
        const auto& y = other->galley->rows;
        if (x.size() != y.size()) {
            out << "a story of " << x.size() << " rows vs " << y.size() << "; ";
            continue;
        }
        for (std::size_t r = 0; r < x.size(); ++r) {
            const ImVec2 p(x[r].rect.Min.x + shown.text_pos.x - a.origin.x, x[r].rect.Min.y + shown.text_pos.y - a.origin.y);
            const ImVec2 q(y[r].rect.Min.x + other->text_pos.x - b.origin.x,
                           y[r].rect.Min.y + other->text_pos.y - b.origin.y);
            bool same = near(p.x, q.x) && near(p.y, q.y) && x[r].glyphs.size() == y[r].glyphs.size();
            for (std::size_t g = 0; same && g < x[r].glyphs.size(); ++g) same = x[r].glyphs[g].ch == y[r].glyphs[g].ch;
            if (!same) {
                out << "row " << r << " of a story at (" << p.x << ", " << p.y << ") vs (" << q.x << ", " << q.y << "); ";
                break;
            }
        }
    }
    if (compared == 0) out << "no story shown by both; ";
    return out.str();
}

// The story's text from character `from` to `to`.
inline std::string chars_between(const std::string& text, std::size_t from, std::size_t to) {
    const std::size_t b0 = edit::byte_of(text, from);
    return text.substr(b0, edit::byte_of(text, to) - b0);
}

struct Options {
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    int steps = 40;
    int sections = 4;
    ImVec2 window{1200, 900};
};

// Random editing: caret moves, typing, Enter, Backspace and Delete (also at
// page ends, beside footnote references and several in one frame), new footnote references, copies,
// table operations, undo and redo; the counts asked for only at some frames,
// as a status bar shown now and then. After every step the editor must show
// what a new one shows; at the end undoing every step gives the document
// back. Returns the first difference found, with the steps that led to it.
inline std::string session(const Options& o) {
    const doc::Document start = document(o.sections);
    Harness h{doc::Document(start)};
    h.size = o.window;
    ImGui::GetIO().DisplaySize = o.window;
    h.settle();
    std::uint64_t x = o.seed | 1;
    auto below = [&](std::size_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return n == 0 ? 0 : static_cast<std::size_t>(x % n);
    };
    bool counting = true;
    auto frame = [&] {
        h.frame();
        if (counting) (void)h.editor.stats();
    };
    auto key = [&](int glfw, kavrin_desktop::text::Modifiers mods = {}) {
        h.ctx->input().key(glfw, true, false, mods);
        h.ctx->input().key(glfw, false, false, mods);
        frame();
    };
    auto place = [&](const StoryId& story, std::size_t from, std::size_t to) {
        h.editor.select_request = StorySelection{story, from, to};
        frame();
    };
    auto body_stories = [&] {
        std::vector<StoryId> out;
        for (const StoryId& s : h.editor.stories())
            if (!std::holds_alternative<StoryId::Note>(s.kind)) out.push_back(s);
        return out;
    };
    // The caret where a row of a shown flow starts a page (or ends the one before).
    auto page_end = [&](bool before_break) -> std::optional<std::pair<StoryId, std::size_t>> {
        const rich::FrameInfo& f = h.editor.frame;
        if (!f.grid) return std::nullopt;
        std::vector<std::pair<StoryId, std::size_t>> found;
        for (const rich::ShownStory& s : f.shown) {
            if (!std::holds_alternative<StoryId::Flow>(s.story.kind)) continue;
            std::size_t at = 0;
            const auto& rows = s.galley->rows;
            for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
                const std::size_t end = at + rows[r].char_count();
                auto page = [&](std::size_t k) {
                    return f.grid->page_at(ImVec2(rows[k].rect.Min.x + s.text_pos.x - f.origin.x,
                                                  rows[k].rect.Min.y + s.text_pos.y - f.origin.y),
                                           f.page_count);
                };
                if (page(r) != page(r + 1)) found.emplace_back(s.story, before_break ? end - (end > at ? 1 : 0) : end);
                at = end;
            }
        }
        if (found.empty()) return std::nullopt;
        return found[below(found.size())];
    };
    std::ostringstream log;
    bool history_full = false;  // the oldest steps dropped: undo no longer reaches the start
    for (int step = 0; step < o.steps; ++step) {
        history_full = history_full || h.editor.history.undo_stack.size() + 1 >= rich::kHistoryLimit;
        const std::size_t what = below(21);
        counting = below(3) != 0;
        const std::vector<StoryId> stories = body_stories();
        if (what <= 2) {
            const StoryId s = stories[below(stories.size())];
            const std::size_t at = below(edit::count_chars(h.editor.story_text(s)) + 1);
            log << step << ": caret " << at << "; ";
            place(s, at, at);
        } else if (what <= 6) {
            const std::size_t n = 1 + below(12);
            log << step << ": type " << n << "; ";
            for (std::size_t k = 0; k < n; ++k) {
                h.ctx->input().text(std::string(1, "abc xyz"[below(7)]));
                frame();
            }
        } else if (what == 7) {
            log << step << ": enter; ";
            key(GLFW_KEY_ENTER);
        } else if (what == 8) {
            log << step << ": backspace; ";
            key(GLFW_KEY_BACKSPACE);
        } else if (what == 9) {
            log << step << ": delete; ";
            key(GLFW_KEY_DELETE);
        } else if (what == 10) {
            const bool enter = below(2) == 0;
            if (const auto at = page_end(enter)) {
                log << step << (enter ? ": enter" : ": backspace") << " at a page end; ";
                place(at->first, at->second, at->second);
                key(enter ? GLFW_KEY_ENTER : GLFW_KEY_BACKSPACE);
            }
        } else if (what == 11) {
            // Beside a footnote reference: typed before it, or it deleted.
            for (const StoryId& s : stories) {
                const std::string text = h.editor.story_text(s);
                const auto ref = text.find("\xEF\xBF\xBC");  // an atom's place in the flow text
                if (ref == std::string::npos || below(3) == 0) continue;
                const std::size_t at = edit::count_chars(text.substr(0, ref));
                const bool erase = below(2) == 0;
                log << step << (erase ? ": footnote reference deleted; " : ": typed before a footnote reference; ");
                place(s, at + (erase ? 1 : 0), at + (erase ? 1 : 0));
                if (erase) key(GLFW_KEY_BACKSPACE);
                else {
                    h.ctx->input().text("q");
                    frame();
                }
                break;
            }
        } else if (what == 12) {
            const StoryId s = stories[below(stories.size())];
            const std::size_t at = below(edit::count_chars(h.editor.story_text(s)) + 1);
            log << step << ": footnote reference at " << at << "; ";
            place(s, at, at);
            h.editor.apply(rich::Command::InsertFootnote{});
            frame();
        } else if (what == 13) {
            const StoryId s = stories[below(stories.size())];
            const std::string text = h.editor.story_text(s);
            const std::size_t len = edit::count_chars(text);
            const std::size_t from = below(len + 1);
            const std::size_t to = std::min(len, from + below(300));
            log << step << ": copy " << from << ".." << to << "; ";
            place(s, from, to);
            key(GLFW_KEY_C, kavrin_desktop::text::kCtrl);
            const std::string want = chars_between(text, from, to);
            if (from < to && h.ctx->input().clipboard().get() != want)
                return log.str() + "\ncopied \"" + h.ctx->input().clipboard().get() + "\", selected \"" + want + "\"";
            if (from < to && (!h.editor.clipboard || h.editor.clipboard->first != want))
                return log.str() + "\nthe editor's copy is not the selection \"" + want + "\"";
        } else if (what <= 16) {
            std::vector<StoryId> cells;
            for (const StoryId& s : stories)
                if (std::holds_alternative<StoryId::Cell>(s.kind)) cells.push_back(s);
            if (cells.empty()) continue;
            const StoryId cell = cells[below(cells.size())];
            // Row above or below, column left or right, delete row or column, merge or split; rarely the table.
            const std::uint8_t ops[] = {0, 1, 1, 2, 3, 4, 5, 5, 7, 8, 6};
            const std::uint8_t op = ops[below(below(8) == 0 ? 11 : 10)];
            log << step << ": table op " << int(op) << "; ";
            place(cell, 0, 0);
            h.editor.apply(rich::Command::Table{op});
            frame();
        } else if (what <= 18) {
            log << step << ": undo; ";
            key(GLFW_KEY_Z, kavrin_desktop::text::kCtrl);
            if (below(2) == 0) {
                // Typed on at once elsewhere, the counts asked for or not since the undo.
                const std::vector<StoryId> now = body_stories();
                const StoryId s = now[below(now.size())];
                log << step << ": typed after it; ";
                place(s, 0, 0);
                for (const char c : std::string("ab")) {
                    h.ctx->input().text(std::string(1, c));
                    frame();
                }
            }
        } else if (what == 19) {
            log << step << ": redo; ";
            key(GLFW_KEY_Y, kavrin_desktop::text::kCtrl);
        } else {
            // A fast typist's keys landing in one frame: a line split, letters on the new line, one taken back.
            log << step << ": keys of one frame; ";
            auto& input = h.ctx->input();
            input.key(GLFW_KEY_ENTER, true, false, {});
            input.key(GLFW_KEY_ENTER, false, false, {});
            input.text("ab");
            input.key(GLFW_KEY_BACKSPACE, true, false, {});
            input.key(GLFW_KEY_BACKSPACE, false, false, {});
            frame();
        }
        frame();
        h.settle();
        if (const std::string d = differences(h); !d.empty()) return log.str() + "\nafter step " + std::to_string(step) + ": " + d;
        if (below(2) == 0 && h.editor.stats() != edit::stats(h.editor.document.plain_text()))
            return log.str() + "\nafter step " + std::to_string(step) + ": the counts are not the text's";
    }
    if (history_full) return {};
    for (int i = 0; i < 2 * o.steps + 10 && h.editor.document.blocks != start.blocks; ++i)
        key(GLFW_KEY_Z, kavrin_desktop::text::kCtrl);
    if (h.editor.document.blocks != start.blocks) return log.str() + "\nundoing every step does not give the document back";
    if (h.editor.stats() != edit::stats(h.editor.document.plain_text())) return log.str() + "\nthe counts after undoing";
    return {};
}

}  // namespace kavrin_test::editing
