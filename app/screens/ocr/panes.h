// The OCR workspace's text pane: its scroll state, the paper block of one page
// and the paper text's layout; and the ids the panes' items answer to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/stores/ocr_document.h"
#include "app/text/context.h"
#include "app/text/galley.h"

namespace kavrin_desktop::screens::ocr {

struct TextPane {
    // Scroll so that this page's block is at the top; taken by the next draw.
    std::optional<std::size_t> scroll_to;
    // Each page block's height; 0 or less until estimated.
    std::vector<float> heights;
    // Each block's top in the scrolled content, from `heights` after every draw.
    std::vector<float> tops;
    // The block under the line 30 % down the visible area.
    std::size_t page = 0;
    // Where the pane was drawn this frame.
    std::optional<ImRect> rect;
};

// What a page block reports.
enum class BlockEvent : std::uint8_t { None = 0, Rerun = 1, Focus = 2 };

inline constexpr float kPaperTextSize = 16.5f;

// The paper text field of a page and the preview's page rectangle.
ImGuiID text_id(std::size_t page);
ImGuiID page_id(std::size_t page);
// The splitter between the preview and the text.
inline ImGuiID preview_splitter_id() { return ImHashStr("ocr-preview-splitter"); }

// The paper text as one section at 16.5 with rows 26.4 apart, wrapped at `wrap_width`.
std::shared_ptr<const text::Galley> paper_layouter(text::Context& ui, std::string_view text, float wrap_width);

// One page's paper block `width` wide at the cursor: header row, then the editable
// text or the page's state; nothing for an index outside the pages.
BlockEvent page_block(context::AppCtx& ctx, std::span<ocr_document::DocumentPage> pages, std::size_t page,
                      bool running, float width);

}  // namespace kavrin_desktop::screens::ocr
