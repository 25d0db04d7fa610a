/*
 * Counts words, characters and visible lines in one pass over UTF-8 text, and reads or rewrites a
 * body's text runs through one shared walk. Both run_texts and set_run_texts use
 * for_each_text_run, so the n-th string taken out goes back into the n-th run, as long as the
 * blocks keep their runs in between.
 */
#include "core/document/edit/stats.h"

#include "core/document/edit/flow.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

constexpr char32_t kObject = 0xFFFC;

// Calls fn on every text run of the body, in run order.
template <class Blocks, class Fn>
void for_each_text_run(Blocks& blocks, Fn&& fn) {
    // False means fn asked to stop; the callers below then end the whole walk, not just this
    // paragraph.
    auto paragraph = [&](auto& p) {
        for (auto& run : p.runs)
            if (is_text_run(run) && !fn(run)) return false;
        return true;
    };
    for (auto& block : blocks) {
        if (auto* p = std::get_if<Paragraph>(&block)) {
            if (!paragraph(*p)) return;
        } else if (auto* t = std::get_if<Table>(&block)) {
            for (auto& row : t->rows)
                for (auto& cell : row.cells)
                    for (auto& cp : cell.paragraphs)
                        if (!paragraph(cp)) return;
        }
    }
}

}  // namespace

Stats stats(std::string_view text) {
    Stats s;
    bool word_counted = false;  // the current white-space piece already counted
    bool line_visible = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8::next(text, pos);
        bool space = unicode::is_white_space(c);
        if (c != U'\n' && c != kObject) ++s.characters;
        if (!space && c != kObject) {
            ++s.characters_without_spaces;
            line_visible = true;
        }
        if (space) {
            // Only white space ends a piece: "well-known" is one word and a dash standing alone is
            // none.
            word_counted = false;
        } else if (!word_counted && unicode::is_alphanumeric(c)) {
            ++s.words;
            word_counted = true;
        }
        if (c == U'\n') {
            s.lines += line_visible;
            line_visible = false;
        }
    }
    // The last line has no line feed to close it: "a\nb" reaches 2 here, "a\n" stays at 1.
    s.lines += line_visible;
    return s;
}

std::vector<std::string> run_texts(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    for_each_text_run(blocks, [&](const Run& run) {
        out.push_back(run.text);
        return true;
    });
    return out;
}

void set_run_texts(std::vector<Block>& blocks, const std::vector<std::string>& texts) {
    std::size_t i = 0;
    for_each_text_run(blocks, [&](Run& run) {
        // With fewer texts than runs the remaining runs keep their text.
        if (i >= texts.size()) return false;
        run.text = texts[i++];
        return true;
    });
}

}  // namespace kavrin_core::document::edit
