// The footnotes laid out at 9 pt for the page bottoms, kept while the notes,
// their wrap width, zoom and fonts stay as they were: typing in the body
// moves the editor's revision on but leaves the notes, their layout and the
// heights the body's layout memo knows by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/layout.h"
#include "app/text/context.h"
#include "app/text/galley.h"
#include "core/document/document.h"

namespace kavrin_desktop::editor::rich {

struct LaidNotes {
    std::vector<std::shared_ptr<const text::Galley>> galleys;
    std::vector<std::vector<layout::Decoration>> decorations;  // per note, over its galley
    // The room each note takes at its page's foot: none for an endnote, which follows the body.
    std::shared_ptr<const std::vector<float>> heights = std::make_shared<const std::vector<float>>();
    std::vector<float> shown;  // each note's height as drawn
};

class NoteCache {
public:
    // Footnotes wrap at `wrap`, endnotes at `endnote_wrap` (their pages' margins differ).
    const LaidNotes& layout(text::Context& ui, const std::vector<kavrin_core::document::Note>& notes, float wrap,
                            float endnote_wrap, float zoom, std::uint64_t revision);
    // Notes the last call laid out; the others kept their layout.
    std::size_t laid_count() const { return laid_count_; }

private:
    struct Key {
        std::uint64_t fonts = 0;
        float wrap = 0.0f;
        float endnote_wrap = 0.0f;
        float zoom = 0.0f;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    std::uint64_t revision_ = 0;
    std::uint64_t stamp_ = 0;
    std::vector<kavrin_core::document::Note> notes_;  // as laid out
    LaidNotes laid_;
    std::size_t laid_count_ = 0;
};

}  // namespace kavrin_desktop::editor::rich
