// Small drawing pieces the editor's toolbar and status bar share.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "core/document/text/text_format.h"

namespace kavrin_desktop::context {
class AppCtx;
}
namespace kavrin_desktop::spell {
class SpellCenter;
}
namespace kavrin_desktop::text {
class Context;
}

namespace kavrin_desktop::screens::editor {

class EditorScreen;

// The toolbar row over a plain body or no body.
void plain_row(EditorScreen& screen, text::Context& ui, context::AppCtx& ctx);
// The picture dialog, then the picked file inserted into the screen's rich body.
void insert_picture(EditorScreen& screen, context::AppCtx& ctx);
// Sets the spelling language, turns spelling on and downloads a dictionary not installed.
void set_spell_language(spell::SpellCenter& center, const std::string& code);

// One zoom step of the toolbar and status bar buttons.
inline constexpr float kZoomStep = 1.1f;
inline constexpr float kDividerWidth = 9.0f;
inline constexpr float kDividerHeight = 24.0f;

// "110%": the zoom in whole percent, to the nearest.
std::string zoom_percent(float zoom);
// The encodings the encoding menu offers, in its order.
std::span<const kavrin_core::document::text::Encoding> offered_encodings();
// The encoding menu button's text: "UTF-8 BOM · CRLF".
std::string encoding_button_text(const kavrin_core::document::text::TextFormat& format);

// Draws an item `height` tall centred on a row `row_height` tall that starts at the cursor.
void centred_in_row(float row_height, float height, const std::function<void()>& draw);
// A 9 x 24 px space at the cursor with a vertical line through its middle.
void divider_line();
// The divider line centred on the row.
void divider(float row_height);

// A tool button of `size` with its glyph at `glyph_size`, reported to a watching test.
bool probed_tool(std::string_view glyph, std::string_view tooltip, bool selected, float size, float glyph_size);
// A text button of at least `size` with a frame only while hovered, and its hover text.
bool hover_framed_button(const std::string& label, ImVec2 size, std::string_view tooltip);

// Items placed leftwards from a right edge, each centred on a row.
class Leftwards {
public:
    Leftwards(float right, float top, float row_height, float spacing)
        : x_(right), left_(right), top_(top), row_height_(row_height), spacing_(spacing) {}
    // Puts the cursor where an item of `size` ends at the current edge, and moves the edge past it.
    void next(ImVec2 size);
    // The left edge of the items placed so far (the right edge before any).
    float left() const { return left_; }

private:
    float x_;
    float left_;
    float top_;
    float row_height_;
    float spacing_;
};

}  // namespace kavrin_desktop::screens::editor
