// How footnotes and headers/footers are shown: footnotes laid out once per
// frame at their own default size, page fields replaced by numbers.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/galley.h"
#include "core/document/document.h"
#include "core/document/paragraph.h"

namespace kavrin_desktop::editor::view {

using kavrin_core::document::Paragraph;

// The footnotes laid out for one frame, by footnote index.
struct NoteLayout {
    std::vector<std::shared_ptr<const text::Galley>> blocks;
    std::shared_ptr<const std::vector<float>> heights = std::make_shared<const std::vector<float>>();
};

// Footnote text is 9 pt unless a run has a size of its own.
inline constexpr float kNoteSize = 9.0f;

std::vector<Paragraph> note_paragraphs(std::span<const Paragraph> paragraphs);
// The room a footnote's number takes left of its text where the note does not set it in its text.
inline constexpr float kNoteIndent = 18.666668f;
// The note sets its number in its first line's hang, its text at the indent on every
// line (an ODT's, as LibreOffice does): laid out from the note's left, the number in
// the hang, not beside the text.
bool number_in_hang(const kavrin_core::document::Note& note);
// `note_paragraphs` of such a note, its first line at the indent as the rest.
std::vector<Paragraph> hung_note_paragraphs(const kavrin_core::document::Note& note);
// Copies whose page and page-count fields are plain text runs of the numbers.
std::vector<Paragraph> substitute_fields(std::span<const Paragraph> paragraphs, std::string_view page_number,
                                         std::string_view page_count);

}  // namespace kavrin_desktop::editor::view
