// A multi-line text edit over a caller's buffer, laid out by the caller (the
// rich editor's flow layout puts its rows on pages). Caret and selection are
// character offsets; its state lives in the context's temporary data under
// the widget id. Keys come from the frame's event list, so shortcuts consumed
// before it never reach it; keyboard focus is the toolkit's active item.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/text/context.h"
#include "app/text/galley.h"
#include "app/text/paint.h"
#include "app/text/response.h"

namespace kavrin_desktop::text {

class TextBuffer {
public:
    virtual ~TextBuffer() = default;
    virtual bool is_mutable() const = 0;
    // The whole text; keys and clipboard read only text_between.
    virtual std::string_view as_str() const = 0;
    // The characters [start, end) (clamped to the text), as UTF-8. A buffer
    // whose whole text is costly to make gives these without it.
    virtual std::string text_between(std::size_t start, std::size_t end) const;
    // Inserts at a character offset; returns the characters inserted.
    virtual std::size_t insert_text(std::string_view text, std::size_t at) = 0;
    virtual void delete_char_range(std::size_t start, std::size_t end) = 0;
};

// A plain string edited in place (the plain-text editor, tests).
class StringBuffer final : public TextBuffer {
public:
    explicit StringBuffer(std::string& text, bool editable = true) : text_(text), editable_(editable) {}
    bool is_mutable() const override { return editable_; }
    std::string_view as_str() const override { return text_; }
    std::size_t insert_text(std::string_view text, std::size_t at) override;
    void delete_char_range(std::size_t start, std::size_t end) override;

private:
    std::string& text_;
    bool editable_;
};

struct CursorRange {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    std::size_t min() const { return anchor < caret ? anchor : caret; }
    std::size_t max() const { return anchor < caret ? caret : anchor; }
    bool empty() const { return anchor == caret; }
    bool operator==(const CursorRange&) const = default;
};

// The galley for a wrap width; its rows may sit anywhere (on pages).
using Layouter = std::function<std::shared_ptr<const Galley>(float wrap_width)>;

struct StoryEditOptions {
    ImGuiID id = 0;
    float width = 300.0f;
    bool interactive = true;
    bool undo = false;  // its own undo on Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (the plain editor)
    float page_step = 400.0f;  // px moved by PageUp and PageDown
    float min_height = 0.0f;   // px the widget takes (and answers clicks in) below short text
    ImU32 caret = IM_COL32(31, 35, 40, 255);  // dark, for text on white paper
    FieldText fields;  // what page fields show where they are painted; none: their placeholder
};

struct StoryEditOutput {
    Response response;
    std::optional<CursorRange> cursor;
    std::shared_ptr<const Galley> galley;
    ImVec2 text_pos{0.0f, 0.0f};
    bool has_focus = false;
};

StoryEditOutput story_edit(Context& ctx, TextBuffer& buffer, const Layouter& layouter,
                           const StoryEditOptions& options);

// Selects [start, end) of the edit `id` (caret at end) and gives it keyboard focus.
void select(Context& ctx, ImGuiID id, std::size_t start, std::size_t end);
// The edit's selection, when it has been shown.
std::optional<CursorRange> selection(Context& ctx, ImGuiID id);
// An undo step of the edit `id` made outside it (a replacement): undo gives
// `before` back. The next typing starts a step of its own.
void push_undo_step(Context& ctx, ImGuiID id, std::string before);
// Drops the edit's state: caret, undo and redo steps.
void forget(Context& ctx, ImGuiID id);
// A selection asked for by select() for `id`, taken by a widget that keeps its own caret.
std::optional<CursorRange> take_select_request(Context& ctx, ImGuiID id);

// Word and line boundaries the keys move by, read a window at a time near `at`.
std::size_t word_left(const TextBuffer& buffer, std::size_t at);
std::size_t word_right(const TextBuffer& buffer, std::size_t at, std::size_t len);
std::pair<std::size_t, std::size_t> word_near(const TextBuffer& buffer, std::size_t at, std::size_t len);
// The selection's backgrounds over a galley's rows.
void paint_selection(ImDrawList* list, ImVec2 at, const Galley& galley, CursorRange range);

}  // namespace kavrin_desktop::text
