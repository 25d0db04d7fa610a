// Footnote labels shared by the HTML and Markdown readers: references carry a
// label id until the end of reading, when the definitions become the notes and
// every reference is renumbered to its note.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::html {

class NoteLabels {
public:
    // The label's id, adding the label when it is new.
    std::size_t id(std::string_view label);
    // Some reference or definition named the label.
    bool known(std::string_view label) const { return index_.contains(std::string(label)); }
    // Starts a definition of `label`; its paragraphs go to definitions().back().
    void define(std::string_view label);
    std::vector<std::pair<std::size_t, std::vector<Paragraph>>>& definitions() { return definitions_; }

    // The notes in order of definition (a label defined twice gathers both), then an
    // empty note per label never defined; note runs in `blocks` and in the notes
    // are renumbered from label id to note index.
    std::vector<Note> resolve(std::vector<Block>& blocks);

private:
    std::vector<std::string> labels_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::pair<std::size_t, std::vector<Paragraph>>> definitions_;
};

}  // namespace kavrin_core::document::html
