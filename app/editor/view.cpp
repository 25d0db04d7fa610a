/*
 * Makes changed copies of paragraphs for display; the spans and notes passed in stay as they are.
 * Footnote paragraphs get their size in note_paragraphs, and hung_note_paragraphs builds on that
 * result when number_in_hang holds. Headers and footers go through substitute_fields, which turns
 * field runs into ordinary text.
 */
#include "app/editor/view.h"

#include <string>

#include "core/document/metrics/metrics.h"

namespace kavrin_desktop::editor::view {

using kavrin_core::document::Field;

std::vector<Paragraph> note_paragraphs(std::span<const Paragraph> paragraphs) {
    std::vector<Paragraph> out(paragraphs.begin(), paragraphs.end());
    for (Paragraph& p : out)
        for (auto& run : p.runs)
            if (!kavrin_core::document::metrics::given_size(p.format, *run.style)) run.style.edit().size = kNoteSize;
    return out;
}

bool number_in_hang(const kavrin_core::document::Note& note) {
    return note.plain_number && !note.paragraphs.empty() &&
           kavrin_core::document::metrics::first_line(note.paragraphs.front().format) < 0.0f;
}

std::vector<Paragraph> hung_note_paragraphs(const kavrin_core::document::Note& note) {
    std::vector<Paragraph> out = note_paragraphs(note.paragraphs);
    if (!number_in_hang(note)) return out;
    // front() exists here: number_in_hang is false for a note without paragraphs, and the copy
    // keeps their count.
    auto& f = out.front().format;
    f.first_line = 0.0f;
    if (f.resolved->first_line) f.resolved.edit().first_line = 0.0f;
    return out;
}

std::vector<Paragraph> substitute_fields(std::span<const Paragraph> paragraphs, std::string_view page_number,
                                         std::string_view page_count) {
    std::vector<Paragraph> out(paragraphs.begin(), paragraphs.end());
    for (Paragraph& p : out)
        for (auto& run : p.runs) {
            if (!run.field) continue;
            // Any field other than Page takes the page count; the field is read before reset()
            // empties it.
            run.text = std::string(*run.field == Field::Page ? page_number : page_count);
            run.field.reset();
        }
    return out;
}

}  // namespace kavrin_desktop::editor::view
