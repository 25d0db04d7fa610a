// One story shown for one frame: its paragraphs edited through a text buffer
// whose every change is a document-model edit, laid out by the flow layout so
// paragraph formats, list markers and pages appear inside the text widget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/editor/edit_journal.h"
#include "app/editor/layout.h"
#include "app/text/context.h"
#include "app/text/galley.h"
#include "app/text/response.h"
#include "app/text/story_edit.h"
#include "core/document/edit/flow.h"
#include "core/document/paragraph.h"

namespace kavrin_desktop::editor::story {

using kavrin_core::document::Paragraph;
using kavrin_core::document::RunStyle;
using CharSpan = std::pair<std::size_t, std::size_t>;

// Edit kinds of one display; the values are the undo history's coalescing keys.
inline constexpr std::uint8_t kNoEdit = 255;
inline constexpr std::uint8_t kTyping = 0;
inline constexpr std::uint8_t kDeleting = 1;
inline constexpr std::uint8_t kOther = 2;

struct StoryModel {
    std::vector<Paragraph> paragraphs;
    EditJournal journal;                           // the changes, to make the paragraphs before them again
    std::optional<RunStyle> pending;               // taken by the first insertion
    std::uint8_t kind = kNoEdit;
    // Where the paragraphs come from when first needed, given how many stand there; none once
    // they are here.
    std::function<std::vector<Paragraph>(std::size_t)> source;
    // Each paragraph's first character while they are as the story's last layout
    // had them; none from an edit until the next layout.
    const std::vector<std::size_t>* starts = nullptr;

    // While `source` is set the paragraphs may stand in a document's blocks
    // [first, first + count): the layout reads them there and an edit of a few
    // paragraphs changes them there (a break adds blocks, a join drops them), so a key
    // moves none of the others.
    std::vector<kavrin_core::document::Block>* blocks = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;

    std::vector<Paragraph>& taken() {
        if (source) paragraphs = std::exchange(source, nullptr)(count);
        blocks = nullptr;
        return paragraphs;
    }
    bool in_place() const { return source && blocks; }
    layout::Paragraphs view() {
        return in_place() ? layout::Paragraphs(*blocks, first, count) : layout::Paragraphs(taken());
    }
    // Paragraph i where it stands; none for a block that is no paragraph.
    Paragraph* at(std::size_t i) { return std::get_if<Paragraph>(&(*blocks)[first + i]); }
};

class StoryBuffer final : public text::TextBuffer {
public:
    StoryBuffer(std::shared_ptr<StoryModel> model, bool editable);
    bool is_mutable() const override { return editable_; }
    // The flow text, made when first asked for after a change: typing never needs it.
    std::string_view as_str() const override;
    // From the paragraphs the range reaches: keys never make the whole flow text.
    std::string text_between(std::size_t start, std::size_t end) const override;
    std::size_t insert_text(std::string_view text, std::size_t at) override;
    void delete_char_range(std::size_t start, std::size_t end) override;

private:
    void changed(std::uint8_t kind, std::size_t first, std::size_t last);
    // The paragraph holding [start, end] where it stands, when the paragraphs are in
    // place and the range lies inside it; `loc` is where start is in it.
    Paragraph* one_in_place(std::size_t start, std::size_t end, kavrin_core::document::edit::Location& loc) const;
    // The paragraphs [a, b] where they stand and the places of `start` and `end` in them,
    // when the paragraphs are in place and their starts known.
    bool in_place_span(std::size_t start, std::size_t end, kavrin_core::document::edit::Location& a,
                       kavrin_core::document::edit::Location& b) const;
    // Paragraphs [first, last] where they stand, changed by `op` into as many as it leaves.
    void edit_in_place(std::uint8_t kind, std::size_t first, std::size_t last,
                       const std::function<void(std::vector<Paragraph>&)>& op);
    std::shared_ptr<StoryModel> model_;
    mutable std::optional<std::string> text_;
    bool editable_;
};

// A story's last layout, for the next frame while its caller finds the
// paragraphs, style and pager as they were (`reusable`) and nothing is typed.
// After typing it holds the layout of the paragraphs as typing left them.
struct FlowMemo {
    bool reusable = false;
    float wrap = 0.0f;
    std::optional<layout::FlowLayout> laid;
    layout::ParagraphMemo paragraphs;  // kept through edits: an edit lays out only what it changed
};

struct StoryInput {
    layout::FlowStyle style;
    std::shared_ptr<FlowMemo> memo;
    std::optional<layout::Pager> pager;
    std::optional<RunStyle> pending;
    ImGuiID id = 0;
    float width = 0.0f;
    bool editable = true;
    bool interactive = true;
    // When set, the paragraphs are asked of it only when the frame needs them: an edit, a
    // layout that cannot be reused, the text. A long story's frame without either moves none.
    std::function<std::vector<Paragraph>(std::size_t)> source;
    // With a source: the blocks it takes the paragraphs from, read and edited in place until a
    // frame needs them as a list.
    std::vector<kavrin_core::document::Block>* blocks = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
    // The paragraphs at the ends a change since the memo's last layout left as they were.
    std::optional<layout::Unchanged> kept;    // What its page number and count fields show where they are painted.
    text::FieldText fields;
};

struct StoryOutput {
    std::optional<CharSpan> cursor;
    std::vector<Paragraph> paragraphs;
    EditJournal journal;  // the frame's edits; empty when there were none
    std::optional<layout::Pager> pager;
    text::Response response;
    std::optional<RunStyle> pending;
    std::shared_ptr<const text::Galley> text_block;
    ImVec2 text_pos{0.0f, 0.0f};
    bool has_focus = false;
    std::uint8_t kind = kNoEdit;
    // False when the input's source was never asked: `paragraphs` is empty, nothing was edited.
    bool taken = true;
    // Not taken but edited where they stand: the edits are in the source's blocks already.
    bool in_place = false;
    // The places the story holds in the source's blocks after the edits.
    std::size_t count = 0;
    // Edited where they stood, then taken: the source's blocks hold `count` emptied places.
    bool retaken = false;
    // Each paragraph's first character, from the story's memo, when it holds for
    // `paragraphs`; valid until the story is shown again, and only while they are unedited.
    const std::vector<std::size_t>* starts = nullptr;

    bool edited() const { return !journal.empty(); }
    // The paragraphs as they were before the frame's edits.
    std::vector<Paragraph> before() const { return journal.before(paragraphs); }
};

StoryOutput show_story(text::Context& ui, std::vector<Paragraph> paragraphs, const StoryInput& input);
// The paragraph holding a character and the offset in it, as edit::locate finds it;
// found by `starts` when they are given for these paragraphs.
kavrin_core::document::edit::Location locate(const layout::Paragraphs& paragraphs,
                                             const std::vector<std::size_t>* starts, std::size_t at);
// Paints list markers, quote bars and objects' own texts over a laid-out block at `pos`.
void paint_decorations(text::Context& ui, const std::vector<layout::Decoration>& decorations,
                       const text::Galley& block, ImVec2 pos, float zoom);
void select(text::Context& ui, ImGuiID id, std::size_t start, std::size_t end);
// One rectangle per row the range touches, moved by `origin`; the rows are a
// story's from one whose first character is at `first_offset`.
std::vector<ImRect> char_rects(std::span<const text::Row> rows, std::size_t first_offset, ImVec2 origin,
                               CharSpan range);
// The caret rectangle at a character, moved by `origin`.
ImRect row_rect(const text::Galley& block, ImVec2 origin, std::size_t at);

}  // namespace kavrin_desktop::editor::story
