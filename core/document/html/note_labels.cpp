/*
 * Gives each footnote label a number while a page is being read, then turns the numbers into note
 * indices. References and definitions may come in any order, since both go through id(). resolve()
 * runs once, after the last paragraph has been stored.
 */
#include "core/document/html/note_labels.h"

#include <optional>
#include <span>

namespace kavrin_core::document::html {

namespace {

// Must run once over each run: afterwards note holds an index, which a second pass would take for
// a label id.
void renumber(std::span<Paragraph> paragraphs, const std::vector<std::size_t>& number) {
    for (Paragraph& p : paragraphs) {
        for (Run& r : p.runs) {
            if (r.note && *r.note < number.size()) r.note = number[*r.note];
        }
    }
}

}  // namespace

std::size_t NoteLabels::id(std::string_view label) {
    // The size is taken before the label is added, so an id is the label's position in labels_.
    auto [it, added] = index_.try_emplace(std::string(label), labels_.size());
    if (added) labels_.emplace_back(label);
    return it->second;
}

void NoteLabels::define(std::string_view label) { definitions_.emplace_back(id(label), std::vector<Paragraph>{}); }

std::vector<Note> NoteLabels::resolve(std::vector<Block>& blocks) {
    std::vector<Note> notes;
    std::vector<std::optional<std::size_t>> note_of(labels_.size());
    for (auto& [label, paragraphs] : definitions_) {
        // Definitions in the order b, a, b give two notes: b with both sets of paragraphs, then a.
        if (note_of[label]) {
            auto& into = notes[*note_of[label]].paragraphs;
            into.insert(into.end(), std::make_move_iterator(paragraphs.begin()),
                        std::make_move_iterator(paragraphs.end()));
        } else {
            note_of[label] = notes.size();
            notes.push_back(Note{std::move(paragraphs), std::nullopt});
        }
    }
    definitions_.clear();
    std::vector<std::size_t> number(labels_.size());
    for (std::size_t label = 0; label < labels_.size(); ++label) {
        if (!note_of[label]) {
            // With labels fn1 (0) and fn2 (1) and only fn2 defined, fn2 is note 0, fn1 gets the
            // empty note 1, and number is {1, 0}.
            note_of[label] = notes.size();
            notes.emplace_back();
        }
        number[label] = *note_of[label];
    }
    for (Block& block : blocks) {
        if (auto* p = std::get_if<Paragraph>(&block)) {
            renumber(std::span<Paragraph>(p, 1), number);
        } else if (auto* t = std::get_if<Table>(&block)) {
            for (Row& row : t->rows) {
                for (Cell& cell : row.cells) renumber(cell.paragraphs, number);
            }
        }
    }
    for (Note& note : notes) renumber(note.paragraphs, number);
    return notes;
}

}  // namespace kavrin_core::document::html
